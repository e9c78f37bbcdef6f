#pragma once
// The system's local time of day, for seeding the random source.

#include "game/clock.hpp"

namespace carryon {

class SystemClock final : public Clock {
public:
    float timeOfDay() override;
};

} // namespace carryon
