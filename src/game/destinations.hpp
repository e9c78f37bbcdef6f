#pragma once
// The destination table, the game's seedable generator, and the draw that
// turns one random value into the game's Destination.

#include <array>
#include <cstdint>
#include <string_view>

#include "console/text.hpp"
#include "game/clock.hpp"
#include "game/randomness.hpp"

namespace carryon {

using Destination = Text;

// Numbered 1 to 30 in this order; a name's length is the number of accepted
// items that wins a game on it.
// clang-format off
inline constexpr std::array<std::string_view, 30> DestinationTable = {
    "Alabama",   "Alaska",  "Georgia",    "California", "Russia",      "Argentina",
    "London",    "Hawaii",  "Nevada",     "Scotland",   "Tahiti",      "Ukraine",
    "Canada",    "Yugoslavia", "Germany", "Madagascar", "Brazil",      "Japan",
    "China",     "Jupiter", "Mars",       "Israel",     "Egypt",       "Afghanistan",
    "Congo",     "Peru",    "Indonesia",  "India",      "Siberia",     "Africa"};
// clang-format on

// A seedable generator (splitmix64).
class RandomSource final : public Randomness {
public:
    // The whole state is derived from the time value: nothing of the state
    // before the reseed survives it.
    void seed(float timeValue) override;
    float randomFraction() override;

private:
    std::uint64_t state_ = 0;
};

// The number (1 to 30) that the random value r, 0 <= r < 1, draws.
int destinationNumber(float r);
void seedFromClock(Randomness& random, TimeOfDayClock& clock);
// Takes exactly one value from the random source.
Destination drawDestination(Randomness& random);

}  // namespace carryon
