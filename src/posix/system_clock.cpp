/*
 * Reads the wall clock as seconds since local midnight and the monotonic clock as whole
 * milliseconds.
 */
#include "posix/system_clock.hpp"

#include <ctime>

namespace carryon {

float SystemTimeOfDayClock::timeOfDay() {
    timespec now{};
    tm local{};
    // A failed call gives the same value as midnight.
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || !::localtime_r(&now.tv_sec, &local)) return 0.0f;
    // Cut, not rounded, to hundredths: 01:02:03.456 gives 372345, returned as about 3723.45.
    const long hundredths =
        ((local.tm_hour * 60L + local.tm_min) * 60L + local.tm_sec) * 100L + now.tv_nsec / 10'000'000L;
    return static_cast<float>(static_cast<double>(hundredths) / 100.0);
}

std::int64_t monotonicMillis() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying, so a 32-bit time_t cannot overflow.
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace carryon
