/*
 * Checks how a random value becomes one of 30 destinations. Some tests feed chosen fractions
 * straight to destinationNumber, or walk all 2^24 possible values, so the split into thirtieths is
 * tested without a generator. Others seed RandomSource and look at the range, the fineness and the
 * repeatability of what it returns. The clock test follows the whole path from a clock reading
 * through the seed to the drawn name. The last test checks the spelling and the positions of the
 * names that the numbers index.
 */
#include "game/destinations.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "support/scripted.hpp"

namespace carryon {
namespace {

// That is 16,777,216 values, few enough to try every one. Each m below it fits the 24 significant
// bits of a float, so fraction(m) is exact and two different m never give the same float.
constexpr std::uint32_t valueCount = 1u << 24;  // random values are m * 2^-24

float fraction(std::uint32_t m) { return std::ldexp(static_cast<float>(m), -24); }

// The name of the entry that random value r draws.
std::string drawFor(float r) {
    // Destination numbers start at 1 and the table at 0. A number of 0 would turn into a huge
    // index here, so this relies on destinationNumber staying within 1 to 30.
    return std::string(DestinationTable[static_cast<std::size_t>(destinationNumber(r) - 1)]);
}

TEST(Draw, ListedRandomValuesGiveTheirDestinations) {
    struct Case {
        const char* name;
        float r;
        int number;
        const char* destination;
    } cases[] = {
        {"0", 0.0f, 1, "Alabama"},
        {"the smallest step", fraction(1), 1, "Alabama"},
        {"1 - 2^-24", fraction(valueCount - 1), 30, "Africa"},
        {"0.25", 0.25f, 8, "Hawaii"},
        {"0.5", 0.5f, 16, "Madagascar"},
        {"0.75", 0.75f, 23, "Egypt"},
        {"0.5 - 2^-24", fraction(valueCount / 2 - 1), 15, "Germany"},
    };
    // The number is the whole part of 30 * r, plus 1: 0.25 gives 7.5 and so 8, while 0.5 gives
    // exactly 15 and so 16. One step below 0.5 must still give 15, which fails if the product is
    // rounded up to 15.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(destinationNumber(c.r), c.number);
        EXPECT_EQ(drawFor(c.r), c.destination);
    }
}

// Number k is drawn for the values from (k-1)/30 up to but not including k/30.
TEST(Draw, EveryStepLiesExactlyAtAMultipleOfOneThirtieth) {
    for (std::uint32_t k = 1; k < 30; ++k) {
        SCOPED_TRACE(k);
        // The smallest value m * 2^-24 that is not below k/30.
        const auto first = static_cast<std::uint32_t>((std::uint64_t{k} * valueCount + 29) / 30);
        // For k = 1, first is (16,777,216 + 29) / 30 = 559,241: step 559,240 must still draw 1 and
        // step 559,241 must draw 2.
        EXPECT_EQ(destinationNumber(fraction(first - 1)), static_cast<int>(k));
        EXPECT_EQ(destinationNumber(fraction(first)), static_cast<int>(k + 1));
    }
}

TEST(Draw, EveryNumberIsDrawnForAFairShareOfAllRandomValues) {
    std::array<std::uint32_t, 31> counts{};  // counts[0]: numbers outside 1 to 30
    for (std::uint32_t m = 0; m < valueCount; ++m) {
        const int number = destinationNumber(fraction(m));
        ++counts[number >= 1 && number <= 30 ? static_cast<std::size_t>(number) : 0];
    }
    EXPECT_EQ(counts[0], 0u);
    for (std::size_t number = 1; number <= 30; ++number) {
        SCOPED_TRACE(number);
        // 2^24 is 30 * 559,240 + 16, so equal shares are impossible: 16 of the numbers get one
        // value more than the others.
        EXPECT_TRUE(counts[number] == 559'240 || counts[number] == 559'241) << counts[number];
    }
}

TEST(RandomSourceTest, ValuesAreWholeStepsOfTwoToTheMinus24BelowOne) {
    RandomSource random;
    random.seed(43'210.57f);
    bool oddStepSeen = false;  // the last of the 24 bits is in use
    float smallest = 1.0f, largest = 0.0f;
    std::vector<float> values;
    for (int i = 0; i < 100'000; ++i) {
        const float r = random.randomFraction();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
        // Scaling by a power of two changes only the exponent, so this is exact and a fractional
        // part can only come from the generator.
        const float steps = std::ldexp(r, 24);
        ASSERT_EQ(steps, std::floor(steps)) << r;
        oddStepSeen |= std::fmod(steps, 2.0f) == 1.0f;
        smallest = std::min(smallest, r);
        largest = std::max(largest, r);
        values.push_back(r);
    }
    EXPECT_TRUE(oddStepSeen);
    EXPECT_LT(smallest, 0.001f);
    EXPECT_GT(largest, 0.999f);
    std::sort(values.begin(), values.end());
    // std::unique drops only neighbouring duplicates, hence the sort. Among 2^24 values, 100,000
    // even draws repeat about 300 times by chance, so the limit of 99,000 leaves room for that but
    // not for a short cycle.
    EXPECT_GT(std::unique(values.begin(), values.end()) - values.begin(), 99'000);
}

TEST(RandomSourceTest, TheSameTimeValueGivesTheSameDrawWhateverCameBefore) {
    for (float t : {0.0f, 0.01f, 12.34f, 43'200.0f, 86'399.99f}) {
        SCOPED_TRACE(t);
        RandomSource fresh;
        fresh.seed(t);
        const float expected = fresh.randomFraction();

        RandomSource used;
        used.seed(1'000.5f);
        // These draws move the generator away from its seeded state, so the comparison fails if
        // seed() leaves anything of the old state behind.
        for (int i = 0; i < 17; ++i) used.randomFraction();
        used.seed(t);
        EXPECT_EQ(used.randomFraction(), expected);
    }
}

TEST(RandomSourceTest, SeedsAtMidnightAndJustBeforeAreOrdinary) {
    // Neighbouring hundredths on either side of midnight give valid and
    // different values: the clock's wrap is nothing special.
    std::set<float> values;
    for (float t : {0.0f, 0.01f, 0.02f, 86'399.97f, 86'399.98f, 86'399.99f}) {
        SCOPED_TRACE(t);
        RandomSource random;
        random.seed(t);
        const float r = random.randomFraction();
        EXPECT_GE(r, 0.0f);
        EXPECT_LT(r, 1.0f);
        values.insert(r);
    }
    EXPECT_EQ(values.size(), 6u);
}

TEST(RandomSourceTest, SeedsOfOneDayDrawEveryDestination) {
    std::set<std::string> drawn;
    RandomSource random;
    // A step of 997 hundredths spreads at most 8,666 seeds over the day. The loop ends as soon as
    // all 30 names have been seen.
    for (int hundredths = 0; hundredths < 8'640'000 && drawn.size() < 30; hundredths += 997) {
        random.seed(static_cast<float>(hundredths) / 100.0f);
        drawn.insert(drawDestination(random));
    }
    EXPECT_EQ(drawn.size(), 30u);
}

TEST(Draw, SeedFromClockReadsTheClockOnceAndDrawsAsThatSeed) {
    testing::FixedClock clock({3'725.25f, 50'000.5f});
    RandomSource random;
    seedFromClock(random, clock);
    EXPECT_EQ(clock.reads(), 1u);
    EXPECT_EQ(drawDestination(random), "India");
    seedFromClock(random, clock);
    EXPECT_EQ(clock.reads(), 2u);
    EXPECT_EQ(drawDestination(random), "Alaska");
}

TEST(DestinationTableTest, NamesAreSingleWordsOfFourToElevenLetters) {
    for (std::string_view name : DestinationTable) {
        SCOPED_TRACE(name);
        ASSERT_GE(name.size(), 4u);
        ASSERT_LE(name.size(), 11u);
        EXPECT_TRUE(name[0] >= 'A' && name[0] <= 'Z');
        for (char c : name.substr(1)) EXPECT_TRUE(c >= 'a' && c <= 'z') << c;
    }
    struct Case {
        std::size_t number;
        const char* name;
        std::size_t length;
    } cases[] = {{1, "Alabama", 7}, {21, "Mars", 4}, {24, "Afghanistan", 11}, {26, "Peru", 4},
        {4, "California", 10}, {30, "Africa", 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DestinationTable[c.number - 1], c.name);
        EXPECT_EQ(DestinationTable[c.number - 1].size(), c.length);
    }
}

}  // namespace
}  // namespace carryon
