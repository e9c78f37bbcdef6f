#pragma once
// The destination table, the random source, and the draw that turns one
// random value into the game's Destination.

#include <array>
#include <cstdint>
#include <string_view>

#include "console/text.hpp"

namespace carryon {

using Destination = Text;

// Numbered 1 to 30 in this order; a name's length is the number of accepted
// items that wins a game on it.
inline constexpr std::array<std::string_view, 30> DestinationTable = {
    "Alabama",   "Alaska",  "Georgia",    "California", "Russia",      "Argentina",
    "London",    "Hawaii",  "Nevada",     "Scotland",   "Tahiti",      "Ukraine",
    "Canada",    "Yugoslavia", "Germany", "Madagascar", "Brazil",      "Japan",
    "China",     "Jupiter", "Mars",       "Israel",     "Egypt",       "Afghanistan",
    "Congo",     "Peru",    "Indonesia",  "India",      "Siberia",     "Africa"};

// The local time of day, taken from outside so that a test can fix it.
class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since midnight with hundredths, from 0 up to 86,400.
    virtual float timeOfDay() = 0;
};

// A seedable generator (splitmix64) whose values are whole multiples of
// 2^-24 from 0 up to but not including 1.
class RandomSource {
public:
    // The whole state is derived from the time value: nothing of the state
    // before the reseed survives it.
    void seed(float timeValue);
    float randomFraction();

private:
    std::uint64_t state_ = 0;
};

// The number (1 to 30) that the random value r, 0 <= r < 1, draws.
int destinationNumber(float r);
void seedFromClock(RandomSource& random, Clock& clock);
// Takes exactly one value from the random source.
Destination drawDestination(RandomSource& random);

} // namespace carryon
