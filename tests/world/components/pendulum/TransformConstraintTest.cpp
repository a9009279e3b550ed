/*
 * Drives the transform constraint through single calls and checks what one step leaves behind: a
 * mass held on a rod of fixed length from an anchor that may move. A test fills the state with an
 * offset, a velocity and the last anchor position, hands the solver a target, a base and an anchor
 * placement, and reads back both state and target. Because the state carries data from step to
 * step, the previous anchor position has to match the anchor wherever anchor motion is not under
 * test. Initialisation is checked apart from the solver, as it derives offset, rod length and aim
 * axis from placements.
 */
#include "world/components/pendulum/TransformConstraint.h"

#include "support/TransformFixtures.h"
#include "support/VectorExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using Engine::Math::Vec3;
using Engine::World::TransformValue;
using Engine::World::Components::InitTransformConstraint;
using Engine::World::Components::SolveTransformConstraint;
using Engine::World::Components::TransformConstraint;
using Engine::World::Components::TransformConstraintLimit;
using Karnwick::Testing::ExpectNear;
using Karnwick::Testing::Placement;

// The rod length comes from the offset itself, so the state starts with no stretch to correct: an
// offset of (0.3, 0, -1) gives a rod of about 1.044.
TransformConstraint Hanging(Vec3 offset) {
    TransformConstraint state;
    state.offset = offset;
    state.rodLength = Engine::Math::Length3(offset);
    return state;
}

// Compares bytes instead of values, because == would call 0 and -0 equal and a NaN unequal to
// itself.
bool SameBits(const void* a, const void* b, std::size_t n) {
    return std::memcmp(a, b, n) == 0;
}

TEST(TransformConstraintSolver, ZeroOrNonFiniteStepChangesNothing) {
    const float steps[] = {0.0f, -0.0f, std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()};
    for (float dt : steps) {
        TransformConstraint state = Hanging({0.3f, 0.0f, -1.0f});
        state.velocity = {1, 2, 3};
        state.previousAnchorPosition = {4, 5, 6};
        const TransformConstraint before = state;
        TransformValue target = Placement({0, 0, 1}, 0.5f, {1, 2, 3});
        const TransformValue targetBefore = target;
        // Velocity, anchor rotation and anchor motion are all non-zero here, so a step that did
        // run would show in the state or the target.
        SolveTransformConstraint(state, target, target, Placement({1, 0, 0}, 0.2f, {0, 0, 9}), {7, 0, 0}, dt,
                                 false);
        EXPECT_TRUE(SameBits(&target, &targetBefore, sizeof target)) << dt;
        EXPECT_TRUE(SameBits(&state.offset, &before.offset, sizeof(Vec3))) << dt;
        EXPECT_TRUE(SameBits(&state.velocity, &before.velocity, sizeof(Vec3))) << dt;
        EXPECT_TRUE(SameBits(&state.previousAnchorPosition, &before.previousAnchorPosition, sizeof(Vec3)))
            << dt;
    }
}

TEST(TransformConstraintSolver, GravitySwingsTheMassOnItsRodAndAimsAtTheAnchor) {
    TransformConstraint state = Hanging({1, 0, 0});
    const TransformValue anchor = Placement({0, 0, 1}, 0.0f, {0, 0, 10});
    // Starting with the previous position on the anchor removes anchor motion from the step and
    // leaves gravity as the sole cause of the swing.
    state.previousAnchorPosition = anchor.matrix.Translation();
    TransformValue target = Placement({0, 0, 1}, 0.0f, {1, 0, 10});
    // A velocity of -0.5 in z over 0.05 s drops the mass by 0.025, which stretches the rod to
    // sqrt(1 + 0.000625), about 1.0003125. The excess divided by 0.05 is 0.00625; taking it off
    // along the tilted rod gives -0.006248 in x and lifts z from -0.5 to -0.499844.
    SolveTransformConstraint(state, target, target, anchor, {}, 0.05f, false);

    EXPECT_NEAR(Engine::Math::Length3(state.offset), 1.0f, 1e-5f);
    EXPECT_LT(state.offset.z, 0.0f) << "the mass falls";
    // v = (0, 0, -0.5), then the rod's correction of 0.0003125 along the rod is taken off again per second.
    ExpectNear(state.velocity, {-0.006248f, 0.0f, -0.499844f}, "velocity", 1e-5f);
    ExpectNear(target.matrix.Translation(), anchor.matrix.Translation() + state.offset, "mass position");
    // The third row now points from the mass at the anchor.
    ExpectNear(target.matrix.Axis(2), state.offset * -1.0f, "aim", 1e-4f);
}

TEST(TransformConstraintSolver, RodLengthZeroSnapsToTheAnchorAndKeepsTheBaseRotation) {
    TransformConstraint state = Hanging({0, 0, 0});
    // The offset is changed after the rod length was fixed at 0, so the snap has a real distance
    // to remove.
    state.offset = {0.5f, 0.0f, -0.5f};
    const TransformValue anchor = Placement({0, 0, 1}, 0.7f, {3, 4, 5});
    state.previousAnchorPosition = anchor.matrix.Translation();
    const TransformValue base = Placement({1, 0, 0}, 0.4f, {});
    TransformValue target = Placement({0, 1, 0}, 1.1f, {9, 9, 9});
    SolveTransformConstraint(state, target, base, anchor, {1, 1, 1}, 0.1f, false);

    ExpectNear(state.offset, {0, 0, 0}, "offset");
    ExpectNear(target.matrix.Translation(), {3, 4, 5}, "at the anchor origin");
    // The target began with a rotation and position of its own; neither may show in the result, so
    // the expected rows are built from base and anchor alone.
    const TransformValue expected = Engine::World::Compose(base, anchor);
    for (int row = 0; row < 3; ++row)
        ExpectNear(target.matrix.Axis(row), expected.matrix.Axis(row), "base then anchor rotation");
}

// The limits act on the velocity before the advance; a step scale of 0 keeps the mass where it is so the
// velocity after the limits is what remains.
struct LimitCase {
    const char* name;
    Vec3 offset;
    // Four plane normals in the order A, B, C, D. A plane is crossed when its dot product with the
    // offset is negative: A = (1, 0, 0) with offset (-1, 0.5, 0) gives -1. An empty normal gives 0
    // and so is not crossed.
    TransformConstraintLimit limit;
    Vec3 velocity;
    Vec3 expected;
};

// In the first case B.v is -3 and B.B is 2, so removing the part along B adds 1.5 to x and y and
// turns (-1, -2, 0) into (0.5, -0.5, 0). A.v is then 0.5, which already points back in, so A
// changes nothing.
TEST(TransformConstraintSolver, LimitPlanesRedirectTheVelocity) {
    // In the case that rescales along A, A.v is -1 and the part along A is (-0.5, 0, 0.5), which
    // leaves (-0.5, 0, -0.5) without it. Adding -1 * 2 * (1, 0, -1) gives (-2.5, 0, 1.5).
    const LimitCase cases[] = {
        // dA < 0 and dB < 0: B first, then A on what B left (A first would give (1, -1, 0)).
        {"A and B crossed", {-1, -0.1f, 0}, {{1, 0, 0}, {1, 1, 0}, {}, {}}, {-1, -2, 0}, {0.5f, -0.5f, 0}},
        {"A crossed", {-1, 0.5f, 0}, {{1, 0, 0}, {0, 1, 0}, {}, {}}, {-2, -1, 0}, {0, -1, 0}},
        {"A crossed, moving back in", {-1, 0.5f, 0}, {{1, 0, 0}, {0, 1, 0}, {}, {}}, {2, -1, 0}, {2, -1, 0}},
        // Beyond D with D perpendicular to B: a plain B plane.
        {"D without B", {0, 0, -1}, {{0, 0, -1}, {1, 0, 0}, {}, {0, 0, 1}}, {-3, 1, 0}, {0, 1, 0}},
        // Beyond C: the part along A is replaced by (A.v) t A with t = -dC / |A.C| = 2.
        {"C rescales along A",
         {0, 0, -1},
         {{1, 0, -1}, {-1, 0, -1}, {0.5f, 0, 1}, {0, 0, -1}},
         {-1, 0, 0},
         {-2.5f, 0, 1.5f}},
        {"inside all planes",
         {0, 0, -1},
         {{1, 0, -1}, {-1, 0, -1}, {0, 0, -1}, {0, 0, -1}},
         {-1, 0, 0},
         {-1, 0, 0}},
    };
    for (const LimitCase& c : cases) {
        TransformConstraint state = Hanging(c.offset);
        // With gravity off and the anchor at its default placement, the limits are what is left to
        // change the velocity.
        state.gravity = {};
        state.stepScale = 0.0f;
        state.velocity = c.velocity;
        state.limits = {c.limit};
        TransformValue target;
        SolveTransformConstraint(state, target, target, TransformValue{}, {}, 1.0f, false);
        ExpectNear(state.velocity, c.expected, c.name);
    }
}

TEST(TransformConstraintSolver, RewindingTurnsTheAnchorMotionButNotGravity) {
    for (bool rewinding : {false, true}) {
        TransformConstraint state = Hanging({0, 0, -1});
        // A zero step scale keeps the offset at the rod's length, so no rod correction mixes into
        // the velocity: the anchor's move of 1 over 0.5 s shows as 2 in x, and gravity as -5 in z.
        state.stepScale = 0.0f;
        state.previousAnchorPosition = {0, 0, 0};
        TransformValue target;
        SolveTransformConstraint(state, target, target, Placement({0, 0, 1}, 0.0f, {1, 0, 0}), {}, 0.5f,
                                 rewinding);
        const float sign = rewinding ? 1.0f : -1.0f;
        // The anchor moved +x: the mass lags (-x / dt), reversed while rewinding; gravity adds -10 dt in z.
        ExpectNear(state.velocity, {sign * 2.0f, 0.0f, -5.0f}, rewinding ? "rewinding" : "forwards");
    }
}

TEST(TransformConstraintSolver, NonFiniteResultIsDroppedWhole) {
    TransformConstraint state = Hanging({0, 0, -1});
    state.previousAnchorPosition = {0, 0, 0};
    const TransformConstraint before = state;
    TransformValue target = Placement({0, 0, 1}, 0.3f, {0, 0, -1});
    const TransformValue targetBefore = target;
    // 3e38 is still a finite float, so the input alone gives no reason to stop, but squaring a
    // value of that size overflows. The result has to be checked before anything is stored, or
    // state and target would be left half written.
    SolveTransformConstraint(state, target, target, Placement({0, 0, 1}, 0.0f, {2, 0, 0}), {3e38f, 0, 0},
                             1.0f, false);
    EXPECT_TRUE(SameBits(&target, &targetBefore, sizeof target));
    ExpectNear(state.offset, before.offset, "offset");
    ExpectNear(state.velocity, before.velocity, "velocity");
    ExpectNear(state.previousAnchorPosition, {0, 0, 0}, "the anchor position is not advanced");
}

// The axis is the index of the anchor component with the largest magnitude, and away says that
// this component is negative: (-3, 1, 1) gives axis 0 and away.
struct AimCase {
    Vec3 anchor;
    int axis;
    bool away;
};

TEST(TransformConstraintSolver, InitPicksTheAxisTowardsTheAnchorWithTiesToTheLaterAxis) {
    const AimCase cases[] = {
        {{0, 0, 5}, 2, false}, {{-3, 1, 1}, 0, true}, {{0, 2, 1}, 1, false},
        {{2, -2, 1}, 1, true}, {{0, 1, -1}, 2, true}, {{1, 1, 1}, 2, false},
    };
    for (const AimCase& c : cases) {
        TransformConstraint state;
        // A leftover velocity is given so that the reset to zero can be seen.
        state.velocity = {1, 1, 1};
        const TransformValue world = Placement({0, 0, 1}, 0.0f, {0, 0, 0});
        const TransformValue local = Placement({0, 0, 1}, 0.0f, {0, 3, -4});
        const bool away = InitTransformConstraint(state, world, local, Placement({0, 0, 1}, 0.0f, c.anchor));
        EXPECT_EQ(state.aimAxis, c.axis) << c.anchor.x << "," << c.anchor.y << "," << c.anchor.z;
        EXPECT_EQ(away, c.away);
        EXPECT_EQ(state.aimAway != 0, c.away);
        // The local translation (0, 3, -4) becomes the offset, and its length, sqrt(9 + 16) = 5,
        // the rod length; the anchor has no part in either.
        EXPECT_FLOAT_EQ(state.rodLength, 5.0f);
        ExpectNear(state.offset, {0, 3, -4}, "offset");
        ExpectNear(state.velocity, {}, "velocity");
        ExpectNear(state.previousAnchorPosition, c.anchor, "anchor position");
    }
}

} // namespace
