#pragma once
// Where the game's chance comes from, taken from outside as the clock is:
// seeded from the time of day before each draw, then asked for one value.
// The game runs on a RandomSource; a test names the values it wants.

namespace carryon {

class Randomness {
public:
    virtual ~Randomness() = default;
    virtual void seed(float timeValue) = 0;
    // A whole multiple of 2^-24 from 0 up to but not including 1.
    virtual float randomFraction() = 0;
};

}  // namespace carryon
