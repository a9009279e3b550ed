#include "world/dynamics/DynamicsFixture.h"

#include "support/VectorExpect.h"

#include <cmath>

namespace {

using Engine::Math::Vec3;
using Karnwick::Testing::ActiveFlag;
using Karnwick::Testing::ExpectNear;
using Karnwick::Testing::Step;
using vur::ziz::GameObject;
namespace Dyn = Engine::World::Dynamics;
namespace F = Engine::World::Dynamics::Flags;

class Paths : public Karnwick::Testing::DynamicsTest {};
class Turns : public Karnwick::Testing::DynamicsTest {};

struct SegmentCase {
    const char* note;
    Vec3 start;
    Vec3 expected;
};

// A segment path holds the object between A and B and keeps only the momentum along B - A.
TEST_F(Paths, SegmentHoldsTheObjectBetweenItsEnds) {
    const SegmentCase cases[] = {
        {"beyond B stays on B", {9.0f, 1.0f, 0.0f}, {4.0f, 0.0f, 0.0f}},
        {"before A stays on A", {-3.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {"between: the foot on the segment", {2.0f, 1.0f, 5.0f}, {2.0f, 0.0f, 0.0f}},
    };
    for (const SegmentCase& c : cases) {
        GameObject& o = Dynamic(ActiveFlag | F::PathBlock);
        o.worldTransform.matrix.SetTranslation(c.start);
        Dyn::PathConstraint& path = *S(o).path;
        path.pointB = {4.0f, 0.0f, 0.0f};
        path.mode = 1;
        S(o).momentum = {3.0f, 5.0f, -1.0f};
        Dyn::ApplyPathConstraint(o, S(o));
        ExpectNear(Position(o), c.expected, c.note);
        ExpectNear(path.direction, {1.0f, 0.0f, 0.0f}, c.note);
        ExpectNear(S(o).momentum, {3.0f, 0.0f, 0.0f}, c.note);
    }
}

// A segment whose ends coincide holds the object at A and gives no direction (and no NaN).
TEST_F(Paths, DegenerateSegmentHoldsAtA) {
    GameObject& o = Dynamic(ActiveFlag | F::PathBlock);
    o.worldTransform.matrix.SetTranslation({5.0f, 5.0f, 5.0f});
    Dyn::PathConstraint& path = *S(o).path;
    path.pointA = path.pointB = {1.0f, 2.0f, 3.0f};
    path.mode = 1;
    S(o).momentum = {1.0f, 0.0f, 0.0f};
    Dyn::ApplyPathConstraint(o, S(o));
    ExpectNear(Position(o), {1.0f, 2.0f, 3.0f});
    ExpectNear(path.direction, {});
    ExpectNear(S(o).momentum, {});
}

// A right-angled corner at C = (1, 1, 0) with legs towards +x and +y and distance 2: the curve meets the
// legs at distance 2 and its apex lies halfway between C and the midpoint of those two points.
TEST_F(Paths, CornerCurveThroughTheLegPointsAndTheApex) {
    const Vec3 c{1.0f, 1.0f, 0.0f};
    const Vec3 a{5.0f, 1.0f, 0.0f};
    const Vec3 b{1.0f, 5.0f, 0.0f};
    const float s = std::sqrt(0.5f);
    for (const Vec3 leg : {Vec3{3.0f, 1.0f, 0.0f}, Vec3{1.0f, 3.0f, 0.0f}})
        ExpectNear(Dyn::SnapToCornerCurve(leg, a, b, c, 2.0f).position, leg, "leg point", 1e-4f);
    const Dyn::CornerPoint apex = Dyn::SnapToCornerCurve({2.0f, 2.0f, 0.0f}, a, b, c, 2.0f);
    ExpectNear(apex.position, {1.5f, 1.5f, 0.0f}, "apex", 1e-4f);
    ASSERT_TRUE(apex.tangent.has_value());
    ExpectNear(*apex.tangent, {-s, s, 0.0f}, "tangent across the bisector", 1e-4f);
    EXPECT_FALSE(Dyn::SnapToCornerCurve({2.0f, 2.0f, 0.0f}, a, b, c, 2.0f, false).tangent.has_value());

    // Through the object step: the object is put on the curve and moves along its tangent.
    GameObject& o = Dynamic(ActiveFlag | F::PathBlock);
    o.worldTransform.matrix.SetTranslation({2.0f, 2.0f, 0.0f});
    Dyn::PathConstraint& path = *S(o).path;
    path.pointA = a;
    path.pointB = b;
    path.corner = c;
    path.cornerDistance = 2.0f;
    path.mode = 2;
    S(o).momentum = {1.0f, 0.0f, 0.0f};
    Dyn::ApplyPathConstraint(o, S(o));
    ExpectNear(Position(o), {1.5f, 1.5f, 0.0f}, "snapped", 1e-4f);
    ExpectNear(path.direction, {-s, s, 0.0f}, "unit tangent", 1e-4f);
    ExpectNear(S(o).momentum, {0.5f, -0.5f, 0.0f}, "along the tangent", 1e-4f);
}

TEST_F(Turns, TurnRatesByFlags) {
    EXPECT_EQ(Dyn::TurnRate(F::TurnRateA), -10.0f);
    EXPECT_EQ(Dyn::TurnRate(F::TurnRateB), -3.0f);
    EXPECT_EQ(Dyn::TurnRate(F::TurnRateA | F::TurnRateB), -1.0f);
}

// A nearly still object is not turned; otherwise without rate bits its forward (-Y) takes the motion at
// once and its rows stay orthonormal.
TEST_F(Turns, OrientAlongMotionWithoutSmoothing) {
    GameObject& o = Dynamic(ActiveFlag | F::OrientAlongMotion);
    S(o).momentum = {0.005f, 0.0f, 0.0f};
    Dyn::OrientAlongMotion(o, S(o), S(o).recordFlags, Step);
    ExpectNear(o.worldTransform.matrix.Axis(1), {0.0f, 1.0f, 0.0f}, "not turned");
    EXPECT_EQ(o.worldTransform.flags.hasRotation, 0);

    S(o).momentum = {1.0f, 0.0f, 0.0f};
    Dyn::OrientAlongMotion(o, S(o), S(o).recordFlags, Step);
    const Engine::Math::Transform::Value& m = o.worldTransform.matrix;
    ExpectNear(-m.Axis(1), {1.0f, 0.0f, 0.0f}, "forward");
    ExpectNear(m.Axis(2), {0.0f, 0.0f, 1.0f}, "up kept");
    ExpectNear(m.Axis(0), {0.0f, 1.0f, 0.0f}, "x completes the frame");
    EXPECT_EQ(o.worldTransform.flags.hasRotation, 1);
}

// With 0x400 at 60 steps a second each step closes 1 - exp(-10/60) of the gap between the forward and
// the motion.
TEST_F(Turns, SmoothedTurnClosesAFixedShareOfTheGap) {
    GameObject& o = Dynamic(ActiveFlag | F::OrientAlongMotion | F::TurnRateA);
    S(o).momentum = {2.0f, 0.0f, 0.0f};
    const Vec3 current{0.0f, -1.0f, 0.0f};
    const Vec3 n{1.0f, 0.0f, 0.0f};
    const float e = std::exp(-10.0f / 60.0f);
    EXPECT_NEAR(1.0f - e, 0.154f, 1e-3f);
    Dyn::OrientAlongMotion(o, S(o), S(o).recordFlags, Step);
    ExpectNear(-o.worldTransform.matrix.Axis(1), Engine::Math::Normalize3(n + (current - n) * e));
}

// Keeping upright against gravity: Z is up, the forward points along the motion.
TEST_F(Turns, UprightTurnKeepsZAgainstGravity) {
    GameObject& o = Dynamic(ActiveFlag | F::ForcesBlock | F::OrientAlongMotion | F::KeepUpright);
    o.worldTransform.matrix.SetAxis(2, {0.0f, 0.6f, 0.8f});
    S(o).forces->gravity = {0.0f, 0.0f, -9.0f};
    S(o).momentum = {0.0f, -3.0f, 0.0f};
    Dyn::OrientAlongMotion(o, S(o), S(o).recordFlags, Step);
    ExpectNear(o.worldTransform.matrix.Axis(2), {0.0f, 0.0f, 1.0f}, "up");
    ExpectNear(-o.worldTransform.matrix.Axis(1), {0.0f, -1.0f, 0.0f}, "forward");
}

} // namespace
