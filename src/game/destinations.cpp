#include "game/destinations.hpp"

#include <bit>
#include <cmath>

namespace carryon {

void RandomSource::seed(float timeValue) {
    state_ = std::bit_cast<std::uint32_t>(timeValue) * 0x9E3779B97F4A7C15ull;
}

float RandomSource::randomFraction() {
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 24 bits: a whole multiple of 2^-24, exact in single precision.
    return std::ldexp(static_cast<float>(z >> 40), -24);
}

// r * 30 is exact in double precision for a value of 24 significant bits,
// and stays below 30, so the number is 1 to 30.
int destinationNumber(float r) { return static_cast<int>(std::floor(static_cast<double>(r) * 30.0)) + 1; }

void seedFromClock(Randomness& random, TimeOfDayClock& clock) { random.seed(clock.timeOfDay()); }

Destination drawDestination(Randomness& random) {
    const int number = destinationNumber(random.randomFraction());
    return Destination(DestinationTable[static_cast<std::size_t>(number - 1)]);
}

}  // namespace carryon
