// The geometry of the chain's throws and hang over plain vectors: the apex curve's tangents, the
// quadratic curve's control point, the curve points at their ends, the long throw's flight time and the
// hang's two legs, with the degenerate inputs that must fail.
#include "world/components/segmentchain/SegmentChainThrowCurves.h"

#include "support/VectorExpect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace SC = Engine::World::SegmentChain;
using Engine::Math::Vec3;
using Karnwick::Testing::ExpectNear;

// ApexReach, ApexTangents and TangentCurvePoint are checked as a chain: the reach feeds the
// tangents, and the tangents feed the curve. Three parameters fix the result: 0 gives the start, 1
// the end, and 0.75 a point exactly the reach away from the reference.
TEST(SegmentChainThrowCurvesTest, TheApexCurveEndsAtTheEndAndPassesTheApexAtThreeQuarters) {
    const struct {
        const char* note;
        Vec3 c, start, end;
    } cases[] = {
        {"level", {0, 0, 0}, {2, 0, 0}, {0, 3, 0}},
        {"tilted", {1, -1, 2}, {4, 0, 1}, {-2, 3, 5}},
        {"reference beyond the chord", {0, 10, 0}, {-3, 0, 0}, {3, 1, 0}},
    };
    for (const auto& c : cases) {
        const float reach = SC::ApexReach(c.c, c.start, c.end);
        const auto pair = SC::ApexTangents(c.c, c.start, c.end, reach);
        ASSERT_TRUE(pair) << c.note;
        ExpectNear(SC::TangentCurvePoint(c.start, pair->first, pair->second, 0.0f), c.start, c.note, 1e-4f);
        ExpectNear(SC::TangentCurvePoint(c.start, pair->first, pair->second, 1.0f), c.end, c.note, 1e-4f);
        const Vec3 apex = SC::TangentCurvePoint(c.start, pair->first, pair->second, 0.75f);
        EXPECT_NEAR(Engine::Math::Length3(apex - c.c), reach, 1e-4f) << c.note;
        // The apex stays in the plane of the three points, on the far side of the chord from c.
        const Vec3 normal = Engine::Math::Cross(c.end - c.c, c.start - c.c);
        EXPECT_NEAR(Engine::Math::Dot(apex - c.c, normal), 0.0f, 1e-3f) << c.note;
        // Within the plane, away is perpendicular to the chord. For the level case the normal is
        // (0, 0, -6), the chord (-2, 3, 0) and away (18, 12, 0), so the start gives 36.
        // Multiplying the two dot products makes the check independent of which way away happens
        // to point.
        const Vec3 chord = c.end - c.start;
        const Vec3 away = Engine::Math::Cross(normal, chord);
        EXPECT_GT(Engine::Math::Dot(apex - c.c, away) * Engine::Math::Dot(c.start - c.c, away), 0.0f)
            << c.note;
    }
}

// The first three cases leave no plane to bend the curve in, since the cross product of the two
// arms is zero. In the fourth, the chord passes 6 / sqrt(13) = 1.66 from the reference, so a point
// only 0.5 away cannot lie beyond it. A reach that is not a number must give no result either,
// instead of tangents full of NaN.
TEST(SegmentChainThrowCurvesTest, DegenerateApexGeometryFails) {
    const struct {
        const char* note;
        Vec3 c, start, end;
        float reach;
    } cases[] = {
        {"reference on the line", {0, 0, 0}, {1, 0, 0}, {3, 0, 0}, 5.0f},
        {"start on the reference", {1, 1, 1}, {1, 1, 1}, {3, 0, 0}, 5.0f},
        {"end on the reference", {1, 1, 1}, {3, 0, 0}, {1, 1, 1}, 5.0f},
        {"apex out of reach", {0, 0, 0}, {2, 0, 0}, {0, 3, 0}, 0.5f},
        {"reach not finite", {0, 0, 0}, {2, 0, 0}, {0, 3, 0}, NAN},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(SC::ApexTangents(c.c, c.start, c.end, c.reach)) << c.note;
}

TEST(SegmentChainThrowCurvesTest, TheControlPointLiesOnTheLastStepAndTheThreeQuarterPlane) {
    const Vec3 start{0, 0, 0};
    const Vec3 previous{-1, 0, 0};
    const Vec3 end{4, 4, 0};
    // The control point is where the line of the last step meets the plane across the throw at
    // three quarters of its length. That plane passes through (3, 3, 0) and is x + y = 6; the last
    // step runs along x, where y = 0, so they meet at x = 6.
    const auto point = SC::QuadraticControlPoint(start, previous, end);
    ASSERT_TRUE(point);
    ExpectNear(*point, {6, 0, 0});
    ExpectNear(SC::QuadraticCurvePoint(start, *point, end, 0.0f), start);
    ExpectNear(SC::QuadraticCurvePoint(start, *point, end, 1.0f), end);
    // This step is parallel to the plane x = 3 and never meets it. In the next check the start
    // equals the previous position, so there is no direction to follow at all.
    EXPECT_FALSE(SC::QuadraticControlPoint(start, {0, -1, 0}, {4, 0, 0})) << "a step across the throw";
    EXPECT_FALSE(SC::QuadraticControlPoint(start, start, end)) << "no last step";
}

// With these values the middle point is (-1.5, 1, 5) + (3, 0, 3) / 8 = (-1.125, 1, 5.375). The
// second tangent enters with a minus sign, so swapping the two tangents would show there but not
// at the ends.
TEST(SegmentChainThrowCurvesTest, TheHermiteCurveRunsFromStartToEnd) {
    const Vec3 start{1, 2, 3};
    const Vec3 end{-4, 0, 7};
    const Vec3 a{3, 0, 0};
    const Vec3 b{0, 0, -3};
    ExpectNear(SC::HermiteCurvePoint(start, a, end, b, 0.0f), start);
    ExpectNear(SC::HermiteCurvePoint(start, a, end, b, 1.0f), end);
    // Half-way: the mean of the ends plus an eighth of the tangents' difference.
    ExpectNear(SC::HermiteCurvePoint(start, a, end, b, 0.5f), (start + end) * 0.5f + (a - b) * 0.125f);
    ExpectNear(SC::RotateAboutZ({1, 0, 5}, 1.5707964f), {0, 1, 5});
}

// Both expected times fit sqrt(2 (d^2 + drop) / lift), with d the level distance. The first is 2 x
// 16 / 10 = 3.2 under the root, the second 2 x (1 + 10) / 2 = 11. A lift of zero or less leaves no
// usable root, and equal ends leave no flight.
TEST(SegmentChainThrowCurvesTest, TheLongThrowFlightTimeNeedsAPositiveLift) {
    const auto flight = SC::BallisticFlightTime({0, 0, 0}, {4, 0, 0}, 10.0f);
    ASSERT_TRUE(flight);
    EXPECT_NEAR(*flight, std::sqrt(3.2f), 1e-5f);
    // A drop adds to the level reach.
    const auto drop = SC::BallisticFlightTime({0, 0, 10}, {1, 0, 0}, 2.0f);
    ASSERT_TRUE(drop);
    EXPECT_NEAR(*drop, std::sqrt(11.0f), 1e-5f);
    EXPECT_FALSE(SC::BallisticFlightTime({0, 0, 0}, {4, 0, 0}, 0.0f)) << "no lift";
    EXPECT_FALSE(SC::BallisticFlightTime({0, 0, 0}, {4, 0, 0}, -10.0f)) << "a lift downward";
    EXPECT_FALSE(SC::BallisticFlightTime({0, 0, 0}, {0, 0, 0}, 10.0f)) << "nowhere to go";
}

TEST(SegmentChainThrowCurvesTest, AHangLaysTwoLegsThroughTheLowPoint) {
    const Vec3 p0{0, 0, 0};
    const Vec3 p1{4, 0, 0};
    // The third argument is slack added to the span, so the chain is 4 + 2 = 6 long. The fourth
    // places the low point along the span, here at x = 2. Each leg is then 3 long, which puts the
    // low point sqrt(9 - 4) = sqrt(5) down, and three joints of 6 / 3 = 2 cover the length.
    const auto layout = SC::LayOutHang(p0, p1, 2.0f, 0.5f, 4);
    ASSERT_TRUE(layout);
    const Vec3 low{2, 0, -std::sqrt(5.0f)};
    ExpectNear(layout->lowPoint, low);
    EXPECT_FLOAT_EQ(layout->spacing, 2.0f);
    ASSERT_EQ(layout->positions.size(), 4u);
    ExpectNear(layout->positions[0], p0, "the ends stay");
    ExpectNear(layout->positions[3], p1, "the ends stay");
    // A third of a leg of length 3 is a unit vector, so multiplying it by 2 below moves exactly
    // one spacing along the leg.
    const Vec3 firstLeg = (low - p0) * (1.0f / 3.0f);
    const Vec3 secondLeg = (p1 - low) * (1.0f / 3.0f);
    ExpectNear(layout->positions[1], p0 + firstLeg * 2.0f, "on the first leg");
    ExpectNear(layout->positions[2], p1 - secondLeg * 2.0f, "on the second leg");
    ExpectNear(layout->directions[0], firstLeg);
    ExpectNear(layout->directions[1], firstLeg);
    ExpectNear(layout->directions[2], secondLeg);
    ExpectNear(layout->directions[3], secondLeg);

    // With the low point straight below the first end, the legs are 5/3 and sqrt(16 + 25/9) =
    // 13/3, which again add up to 6.
    const auto early = SC::LayOutHang(p0, p1, 2.0f, 0.0f, 4);
    ASSERT_TRUE(early);
    ExpectNear(early->lowPoint, {0, 0, -5.0f / 3.0f}, "a low point below the first end");

    EXPECT_FALSE(SC::LayOutHang(p0, p1, 2.0f, 0.5f, 1)) << "one segment";
    EXPECT_FALSE(SC::LayOutHang(p0, p0, 2.0f, 0.5f, 4)) << "ends together";
    EXPECT_FALSE(SC::LayOutHang(p0, p1, -4.0f, 0.5f, 4)) << "no length left";
    EXPECT_FALSE(SC::LayOutHang(p0, p1, -1.0f, 0.5f, 4)) << "shorter than the span";
}

} // namespace
