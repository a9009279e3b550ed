/*
 * Checks how two keyed sets of parameters are ranked and how an instance's timeline grid grows as
 * sample rates are added. Each ranking is asked both ways round, so a comparison that answers true
 * for both would fail. In the grid tests the calls build on one another: each rate widens the grid
 * left by the earlier ones and rescales the stored segment end with it.
 */
#include "audio/playback/AdmissionOrder.h"
#include "audio/playback/Instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <stdexcept>

namespace {

using namespace Engine::Audio::Playback;

struct Ranked {
    std::uint64_t key;
    InstanceParameters parameters;
};

struct OrderCase {
    const char* name;
    Ranked first; // comes first
    Ranked second;
};

void PrintTo(const OrderCase& c, std::ostream* out) {
    *out << c.name;
}

// The last field marks the parameters as present; a default InstanceParameters stands for absent
// ones.
InstanceParameters Present(std::int32_t priority, float levelDb, std::uint64_t order = 0) {
    return InstanceParameters{priority, levelDb, order, true};
}

class AdmissionOrderCases : public ::testing::TestWithParam<OrderCase> {};

TEST_P(AdmissionOrderCases, RanksTheFirstBeforeTheSecondAndNotTheReverse) {
    const OrderCase& c = GetParam();
    EXPECT_TRUE(AdmissionOrder(c.first.key, c.first.parameters, c.second.key, c.second.parameters));
    EXPECT_FALSE(AdmissionOrder(c.second.key, c.second.parameters, c.first.key, c.first.parameters));
}

// The later cases are reached only through ties: the order decides once priority and level are
// equal, and the key once the orders are equal too. In the last case the absent side's priority of
// 9 must not beat a present 0.
INSTANTIATE_TEST_SUITE_P(
    Tables, AdmissionOrderCases,
    ::testing::Values(
        OrderCase{"PriorityBeforeLevel", {1, Present(5, -40.0f)}, {2, Present(4, 0.0f)}},
        OrderCase{"LouderFirst", {2, Present(0, -3.0f)}, {1, Present(0, -12.0f)}},
        OrderCase{"PresentBeforeAbsent", {2, Present(0, 0.0f)}, {1, InstanceParameters{}}},
        OrderCase{"LargerOrderFirst", {2, Present(0, 0.0f, 9)}, {1, Present(0, 0.0f, 7)}},
        OrderCase{"ZeroOrdersRankByTheLargerKey", {2, Present(0, 0.0f)}, {1, Present(0, 0.0f)}},
        OrderCase{"EqualOrdersTakeTheSmallerKey", {1, Present(0, 0.0f, 5)}, {2, Present(0, 0.0f, 5)}},
        OrderCase{"AbsentTakeTheSmallerKey", {1, InstanceParameters{}}, {2, InstanceParameters{}}},
        OrderCase{
            "AbsentFieldsCountAsZero", {1, Present(0, 0.0f)}, {2, InstanceParameters{9, -1.0f, 9, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimelineGrid, IsTheLeastCommonMultipleOfTheRatesItMet) {
    Instance instance;
    instance.AddGridRate(44100);
    instance.AddGridRate(48000);
    EXPECT_EQ(instance.gridRate, 7056000u);
    // Set only now, so that the next two rates show when a position moves. 22050 already divides
    // 7056000 and changes nothing; 11 does not, so grid and position both grow elevenfold.
    instance.segmentEnd = 3;
    instance.AddGridRate(22050);
    EXPECT_EQ(instance.gridRate, 7056000u);
    EXPECT_EQ(instance.segmentEnd, 3u);
    instance.AddGridRate(11);
    EXPECT_EQ(instance.gridRate, 77616000u);
    EXPECT_EQ(instance.segmentEnd, 33u); // positions keep their time
}

// The three rates are different primes, so their least common multiple is their product. Two give
// about 4.6e18, which fits in 64 bits; the third would take it far beyond.
TEST(TimelineGrid, RefusesAGridBeyondSixtyFourBitsAndKeepsTheOldOne) {
    Instance instance;
    instance.AddGridRate(2147483647u);
    instance.AddGridRate(2147483629u);
    const std::uint64_t grid = instance.gridRate;
    try {
        instance.AddGridRate(2147483587u);
        FAIL() << "the grid overflowed silently";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Timeline sample grids cannot be represented");
    }
    EXPECT_EQ(instance.gridRate, grid);
}

} // namespace
