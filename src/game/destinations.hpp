#pragma once
// The destination table, the source of chance, and the draw that turns one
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

// Where the game's chance comes from, taken from outside as the clock is:
// seeded from the time of day before each draw, then asked for one value.
// The game runs on a RandomSource; a test names the values it wants.
class Randomness {
public:
    virtual ~Randomness() = default;
    virtual void seed(float timeValue) = 0;
    // A whole multiple of 2^-24 from 0 up to but not including 1.
    virtual float randomFraction() = 0;
};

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
void seedFromClock(Randomness& random, Clock& clock);
// Takes exactly one value from the random source.
Destination drawDestination(Randomness& random);

} // namespace carryon
