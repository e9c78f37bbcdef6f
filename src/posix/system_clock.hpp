#pragma once
// The system's two clocks, named for what they measure: the local time of
// day, for seeding the random source at each opening, and a monotonic
// clock, for the keyboard's waits (a partial escape sequence, the answers
// a terminal owes), which a change of the time of day must not stretch.

#include <cstdint>
#include <functional>

#include "game/clock.hpp"

namespace carryon {

class SystemTimeOfDayClock final : public TimeOfDayClock {
public:
    float timeOfDay() override;
};

// Milliseconds of a monotonic clock: the keyboard's time. A test gives its
// own.
using MonotonicClock = std::function<std::int64_t()>;

// Milliseconds of the system's monotonic clock (CLOCK_MONOTONIC).
std::int64_t monotonicMillis();

}  // namespace carryon
