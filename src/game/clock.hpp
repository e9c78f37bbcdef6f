#pragma once
// The local time of day, taken from outside so that a test can fix it. (The
// keyboard's own clock, which only ever goes forward, is the adapter's:
// posix/system_clock.hpp.)

namespace carryon {

class TimeOfDayClock {
public:
    virtual ~TimeOfDayClock() = default;
    // Seconds since midnight with hundredths, from 0 up to 86,400.
    virtual float timeOfDay() = 0;
};

}  // namespace carryon
