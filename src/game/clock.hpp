#pragma once
// The local time of day, taken from outside so that a test can fix it.

namespace carryon {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since midnight with hundredths, from 0 up to 86,400.
    virtual float timeOfDay() = 0;
};

} // namespace carryon
