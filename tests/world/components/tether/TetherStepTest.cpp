// The tether step: step limits, forces and noise, integration, links, planes, damping and the measure.
#include "support/TetherFixtures.h"
#include "support/WorldBuilder.h"
#include "world/components/bonesimulation/BoneSimulation.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

namespace C = Engine::World::Components;
using namespace Karnwick::Testing;
using vur::ziz::GameObject;

// A pinned top bone and a free bone below it, no links.
struct Pair {
    // Members are initialised in the order they are declared, so `world` must stay above `owner`,
    // which refers to an object made by it. The bones come before the tether because the points
    // refer to bones 0 and 1.
    explicit Pair(int game) : world(game), owner(world.Object(0x2000).Get()) {
        GiveBones(owner, {{0, 0, 2}, {0, 0, 1}});
        TetherSection s;
        s.points = {{1u, 0u}, {0u, 1u}};
        tether = &AddTether(owner, s);
    }
    // Points at the x of the bone's translation row, so [0] to [2] are x, y and z and writing
    // through it moves the bone.
    float* Free() { return &owner.childTransforms[1].matrix.m[3][0]; }
    float* Top() { return &owner.childTransforms[0].matrix.m[3][0]; }

    WorldBuilder world;
    GameObject& owner;
    C::Tether* tether = nullptr;
};

TEST(TetherStep, StepLengthIsLimitedBeforeItIsSmoothedAndIntegrated) {
    struct Case {
        float dt;
        float h;
    };
    // One step above the upper limit, one below the lower limit and one between them, which passes
    // unchanged.
    for (const Case c : {Case{0.1f, 0.0333333015f}, Case{0.001f, 0.005f}, Case{0.02f, 0.02f}}) {
        SCOPED_TRACE(c.dt);
        Pair p(2);
        C::Tether& t = *p.tether;
        // With smoothing at 1 the smoothed step equals the limited one after a single update.
        t.stepSmoothing = 1.0f;
        C::UpdateTether(t, c.dt, false);
        EXPECT_FLOAT_EQ(t.smoothedStep, c.h);
        // The full acceleration times the squared step, without the half of the textbook formula,
        // as a step from position and previous position gives. For 0.02 that is 1 - 30 x 0.0004 =
        // 0.988.
        EXPECT_FLOAT_EQ(p.Free()[2], 1.0f - 30.0f * c.h * c.h); // at rest, under gravity alone
        // The raw step is kept here, not the limited one.
        EXPECT_FLOAT_EQ(t.lastStep, c.dt);
        EXPECT_EQ(t.resetVelocities, 0);
    }
}

TEST(TetherStep, StepsWithoutAUsableLengthDoNothing) {
    // NaN fails every ordered comparison, so a plain test for dt <= 0 would let it through and
    // spoil the positions for good.
    for (float dt :
         {0.0f, -0.01f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        Pair p(1);
        C::UpdateTether(*p.tether, dt, false);
        EXPECT_FLOAT_EQ(p.Free()[2], 1.0f);
        EXPECT_FLOAT_EQ(p.tether->lastStep, 0.0f);
    }
}

TEST(TetherStep, ConstantForceWithoutWindScrollsTheNoiseAndWrapsAt512) {
    Pair p(1);
    C::Tether& t = *p.tether;
    // 512 + 0.5 x 1 = 512.5, which wraps to 0.5. The second offset has speed 0 and stays at 3.
    t.noiseOffset[0] = 512.0f;
    t.noiseSpeed[0] = 0.5f;
    t.noiseOffset[1] = 3.0f;
    t.noiseSpeed[1] = 0.0f;
    // Without wind this field is the low end of the force range and forceHigh the high end, so x
    // lies between 1 and 3 wherever the noise falls.
    t.windScale = {1.0f, 0.0f, 0.0f};
    t.forceHigh = {3.0f, 0.0f, 0.0f};
    C::ApplyTetherWind(t, 1.0f);
    EXPECT_FLOAT_EQ(t.noiseOffset[0], 0.5f);
    EXPECT_FLOAT_EQ(t.noiseOffset[1], 3.0f);
    EXPECT_GE(t.points[1].force.x, 1.0f); // between the low and the high end
    EXPECT_LE(t.points[1].force.x, 3.0f);
    EXPECT_FLOAT_EQ(t.points[0].force.x, 0.0f); // pinned
}

TEST(TetherStep, EqualLowAndHighForceAddNothingAndFreezeTheNoise) {
    Pair p(1);
    C::Tether& t = *p.tether;
    // Blending from 2 to 2 would give 2, but the expected force is 0: an empty range counts as no
    // force at all and the noise does not scroll.
    t.windScale = t.forceHigh = {2.0f, 2.0f, 2.0f};
    t.noiseOffset[0] = 7.0f;
    C::ApplyTetherWind(t, 1.0f);
    EXPECT_FLOAT_EQ(t.noiseOffset[0], 7.0f);
    EXPECT_FLOAT_EQ(t.points[1].force.x, 0.0f);
}

// The link is 3 long and should be 1, so 2 must go. Two free ends take 1 each, giving z 1 and 2.
// With one end pinned the other takes all 2. With both pinned the second moves from 3 to 1, just
// as if the first alone were pinned.
TEST(TetherStep, LinksMoveTheFreeEndsAndAPinnedPairMovesItsSecondPoint) {
    struct Case {
        std::uint32_t firstFlags, secondFlags;
        float firstZ, secondZ;
    };
    // Points at z 0 and 3, rest length 1.
    for (const Case c :
         {Case{0, 0, 1.0f, 2.0f}, Case{1, 0, 0.0f, 1.0f}, Case{0, 1, 2.0f, 3.0f}, Case{1, 1, 0.0f, 1.0f}}) {
        SCOPED_TRACE(testing::Message() << c.firstFlags << c.secondFlags);
        WorldBuilder world(1);
        GameObject& owner = world.Object(0x2000).Get();
        GiveBones(owner, {{0, 0, 0}, {0, 0, 3}});
        TetherSection s;
        s.points = {{c.firstFlags, 0u}, {c.secondFlags, 1u}};
        s.links = {{0, 1, 1.0f}};
        // A single pass, so the result is one correction and not the sum of several.
        s.linkPasses = 1;
        C::Tether& t = AddTether(owner, s);
        // Called directly, so gravity and the planes have no part in the result.
        C::SolveTetherLinks(t);
        EXPECT_FLOAT_EQ(owner.childTransforms[0].matrix.m[3][2], c.firstZ);
        EXPECT_FLOAT_EQ(owner.childTransforms[1].matrix.m[3][2], c.secondZ);
    }
}

TEST(TetherStep, PlaneLiftsAPointAndKeepsTheContactFactorOfItsVelocity) {
    struct Case {
        float previousX;
        float kept;
    };
    // Moving straight into the plane: at rest factor 0.5; sliding along it: 0.95.
    for (const Case c : {Case{0.0f, 0.5f}, Case{-1.0f, 0.95f}}) {
        Pair p(1);
        C::Tether& t = *p.tether;
        t.planes = {{{0.0f, 0.0f, 1.0f}, 0.0f}};
        // Half a unit below the plane at z 0. The previous z of -0.4 makes the point move down by
        // 0.1, and a previous x of -1 adds a much larger sideways motion.
        p.Free()[2] = -0.5f;
        t.points[1].previous = {c.previousX, 0.0f, -0.4f};
        C::CollideTetherPlanes(t);
        EXPECT_FLOAT_EQ(p.Free()[2], 0.0f);
        // The lifted point ends at the origin, so scaling its motion is the same as scaling its
        // previous position: -0.4 x 0.5 = -0.2 when it hits straight on, -0.4 x 0.95 = -0.38 when
        // it slides.
        EXPECT_FLOAT_EQ(t.points[1].previous.z, -0.4f * c.kept);
        EXPECT_FLOAT_EQ(t.points[1].previous.x, c.previousX * c.kept);
        EXPECT_FLOAT_EQ(p.Top()[2], 2.0f);
    }
}

TEST(TetherStep, ThirdGameRewindChangeTakesEveryFreeVelocity) {
    // The value outlives the test, so it is saved here and put back at the end. Use EXPECT in
    // between: a failed ASSERT would return before it is restored.
    const std::uint32_t saved = C::BoneSimulationChangeValue();
    for (std::uint8_t second : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(int{second});
        // Set back for each round, or the second one would start with the value the first left
        // behind.
        C::BoneSimulationChangeValue() = 0;
        Pair p(2);
        C::Tether& t = *p.tether;
        t.gravity = {};
        // The first update uses up the velocity reset a new tether starts with. Without it the
        // motion set below would be wiped in both rounds.
        C::UpdateTether(t, 1.0f / 60.0f, false);
        t.points[1].previous.x = -0.1f; // moving along +x
        C::UpdateTether(t, 1.0f / 60.0f, second != 0);
        // The bone is at x 0 with a previous x of -0.1, so it moves on by 0.1. When the flag
        // changes between the two updates that motion is dropped.
        EXPECT_FLOAT_EQ(p.Free()[0], second ? 0.0f : 0.1f);
    }
    C::BoneSimulationChangeValue() = saved;
}

TEST(TetherStep, StretchIsTheMeanFreeMotionOverTheSquaredStep) {
    Pair p(1);
    C::Tether& t = *p.tether;
    // lastStep is 0 here, so this also covers the division by a zero step.
    EXPECT_FLOAT_EQ(C::TetherStretch(t), 0.0f); // no step yet
    t.lastStep = 0.5f;
    // The free bone is at z 1, so it moved by 1, and 1 / 0.5^2 = 4. Once it is pinned no free
    // point is left and the mean over nothing is 0.
    t.points[1].previous = {0.0f, 0.0f, 2.0f};
    EXPECT_FLOAT_EQ(C::TetherStretch(t), 4.0f);
    t.points[1].pinned = 1;
    EXPECT_FLOAT_EQ(C::TetherStretch(t), 0.0f);
}

TEST(TetherStep, PairedPointCarriesItsPartner) {
    WorldBuilder world(2);
    GameObject& owner = world.Object(0x2000).Get();
    GiveBones(owner, {{0, 0, 5}, {0, 0, 1}, {1, 0, 1}});
    TetherSection s;
    s.points = {{1u, 0u}, {2u, 1u, 0, 0, 2u}, {2u, 2u, 0, 0, 1u}};
    C::Tether& t = AddTether(owner, s);
    for (std::size_t i : {1u, 2u}) { // free the pair that re-binding pinned as the top
        t.points[i].pinned = 0;
        t.points[i].paired = 1;
    }
    t.gravity = {0.0f, 0.0f, -30.0f};
    C::UpdateTether(t, 1.0f / 30.0f, false);
    // The second of the pair is placed where the first lands and is not integrated on its own.
    EXPECT_FLOAT_EQ(owner.childTransforms[2].matrix.m[3][2], owner.childTransforms[1].matrix.m[3][2]);
    // This is the check that proves the carry. Both bones start at z 1 and would fall alike
    // anyway, but their x differed, 0 against 1.
    EXPECT_FLOAT_EQ(owner.childTransforms[2].matrix.m[3][0], owner.childTransforms[1].matrix.m[3][0]);
    EXPECT_EQ(t.points[2].movedByPartner, 0); // cleared at the end of the step
}

} // namespace

namespace {

TEST(TetherStep, ThirdGameTreatsAnOwnerJumpOfMoreThanOneUnitAsNoMotion) {
    struct Case {
        float move, freeX;
    };
    // Follow factor 0: the free point keeps its world place while the owner moves, unless it jumped.
    for (const Case c : {Case{0.5f, -0.5f}, Case{2.0f, 0.0f}}) {
        SCOPED_TRACE(c.move);
        Pair p(2);
        GameObject& anchor = p.world.Object(0x2000).Get();
        C::Tether& t = *p.tether;
        t.anchor = Engine::World::Objects::SharedFromPointer(&anchor);
        t.anchorSlot = 0;
        t.followFactor = 0.0f;
        // A high follow limit, so the cut tested in the inertia test below does not disturb the
        // result.
        t.followBase = 100.0f;
        t.gravity = {};
        t.refreshPreviousOwner = 1;
        // This update records where the owner is; the next one compares against it to find the
        // move.
        C::UpdateTether(t, 1.0f / 60.0f, false);
        EXPECT_EQ(t.noParentCarry, 1); // the step anchored the owner
        p.owner.worldTransform.matrix.m[3][0] = c.move;
        p.owner.worldTransform.flags.hasTranslation = 1;
        C::UpdateTether(t, 1.0f / 60.0f, false);
        // Positions are relative to the owner. After a move of 0.5 the point stays behind in the
        // world, at -0.5 from its owner. A move of 2 exceeds one unit and is ignored, so the point
        // keeps x 0 and travels along.
        EXPECT_NEAR(p.Free()[0], c.freeX, 1e-5f);
    }
}

// Two columns of four paired points (x 0 and y 0 or 0.1, z 0 to 3), each point paired with its neighbour
// in the other column.
struct Rope {
    Rope() : world(2), owner(world.Object(0x2000).Get()) {
        std::vector<Vec3> bones;
        TetherSection s;
        for (std::uint32_t i = 0; i < 8; ++i) {
            bones.push_back({0.0f, i < 4 ? 0.0f : 0.1f, static_cast<float>(i % 4)});
            // (i + 4) % 8 pairs 0 with 4, 1 with 5 and so on, in both directions.
            s.points.push_back({2u, i, 0, 0, (i + 4) % 8});
        }
        GiveBones(owner, bones);
        s.gravity = {};
        tether = &AddTether(owner, s);
    }
    WorldBuilder world;
    GameObject& owner;
    C::Tether* tether = nullptr;
};

TEST(TetherSwing, GrabFindsThePairedPointJustAboveTheGrabHeight) {
    Rope r;
    C::Tether& t = *r.tether;
    // Ordered from the lowest height up, with the two points of a pair side by side, so entries 4
    // and 5 are points 2 and 6 at z 2.
    ASSERT_EQ(t.pairedList, (std::vector<std::uint32_t>{0, 4, 1, 5, 2, 6, 3, 7}));
    ASSERT_EQ(t.topIndex, 7u);
    const Vec3 world = C::GrabTether(t, {0.0f, 0.0f, 1.5f}, {0.0f, 0.0f, -1.0f});
    // A point index, not a place in the list. The first entry above 1.5 is point 2; the entry
    // before it is point 5, from the column at y 0.1.
    EXPECT_EQ(t.grabIndex, 2u);
    EXPECT_FLOAT_EQ(world.z, 1.5f);
    EXPECT_FLOAT_EQ(world.y, 0.1f); // the y of the entry below
    // Above all points the last entry is taken, and below them all, as in the next call, the
    // first.
    C::GrabTether(t, {0.0f, 0.0f, 7.0f}, {0.0f, 0.0f, 0.0f});
    EXPECT_EQ(t.grabIndex, 7u);
    C::GrabTether(t, {0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 0.0f});
    EXPECT_EQ(t.grabIndex, 0u);
}

TEST(TetherSwing, SwingGathersFromTheTopAndReleasesAtTheLowestPoint) {
    Rope r;
    C::Tether& t = *r.tether;
    C::GrabTether(t, {0.0f, 0.0f, 1.5f}, {0.0f, 0.0f, -1.0f});
    C::StartTetherSwing(t);
    ASSERT_EQ(t.swingActive, 1);
    // From the top at z 3 down to the grab height of 1.5.
    EXPECT_FLOAT_EQ(t.pulledLength, 1.5f);
    // With a step of 0 the swing does not advance, so the list shows what is gathered at the
    // outset: the points at z 3 and 2, which lie above the grab height. Point 5 at z 1 comes next.
    t.swingStep = 0.0f;
    C::StepTetherSwing(t);
    EXPECT_EQ(t.gatheredList, (std::vector<std::uint32_t>{7, 3, 6, 2}));
    EXPECT_EQ(t.nextGather, 5u);
    EXPECT_EQ(t.points[6].pinned, 1);
    int steps = 0;
    // The bound turns a swing that does not end into a failed check below, not a hanging test.
    while (t.swingActive && steps < 1000) {
        C::UpdateTether(t, 1.0f / 60.0f, false);
        ++steps;
    }
    ASSERT_EQ(t.swingActive, 0);
    EXPECT_EQ(t.gatheredList.size(), 8u);
    for (std::uint32_t i : {3u, 7u})
        EXPECT_EQ(t.points[i].pinned, 1);
    // Below the grab index the released points stay apart from their partners; from it up they follow.
    for (std::uint32_t i : {0u, 4u, 1u, 5u}) {
        // These four are at z 0 and 1, below grab index 2 at z 2.
        EXPECT_EQ(t.points[i].pinned, 0);
        EXPECT_EQ(t.points[i].keepApart, 1);
    }
    for (std::uint32_t i : {2u, 6u})
        EXPECT_EQ(t.points[i].keepApart, 0);
}

TEST(TetherSwing, AmplitudeIsLimitedByTheReach) {
    // The sideways reach is length times sine of the angle. At length 1, sin 20° = 0.34 is under
    // 1.5 and the angle is just turned into radians. At length 6 it would be 2.05, so the angle
    // drops to asin(1.5 / 6).
    EXPECT_FLOAT_EQ(C::TetherSwingAmplitude(20.0f, 1.0f, 1.5f), 20.0f * 0.017453292f);
    EXPECT_NEAR(C::TetherSwingAmplitude(20.0f, 6.0f, 1.5f), std::asin(0.25f), 1e-6f);
}

} // namespace

namespace {

TEST(TetherSwing, ScriptReadsAndWritesOfTheSwing) {
    C::Tether t;
    struct Case {
        float progress;
        std::uint32_t phase;
        float within;
    };
    // The values fit phases of 20, 50 and 30 percent of the length, ending at 1.2, 4.2 and 6. So 3
    // is (3 - 1.2) / 3 = 0.6 into phase 1, and 5.1 is (5.1 - 4.2) / 1.8 = 0.5 into phase 2.
    for (const Case c :
         {Case{0.6f, 0, 0.5f}, Case{3.0f, 1, 0.6f}, Case{5.1f, 2, 0.5f}, Case{6.0f, 3, 0.0f}}) {
        t.swingProgress = c.progress; // swing length 6
        const C::TetherSwingPhase read = C::CurrentTetherSwingPhase(t);
        EXPECT_EQ(read.phase, c.phase) << c.progress;
        EXPECT_NEAR(read.progress, c.within, 1e-5f) << c.progress;
    }
    // A mode of 7 ends up as 0, while 2 is stored as given. The progress is left alone, so the
    // phase is still 3.
    C::SetTetherSwingMode(t, 7);
    EXPECT_EQ(C::CurrentTetherSwingPhase(t).phase, 3u);
    EXPECT_EQ(t.swingMode, 0u);
    C::SetTetherSwingMode(t, 2);
    EXPECT_EQ(t.swingMode, 2u);
    // Refused without a trace: the start speed keeps its default. A usable speed is written to
    // both fields.
    C::SetTetherSwingSpeed(t, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(t.startSpeed, 1.5f);
    C::SetTetherSwingSpeed(t, 4.0f);
    EXPECT_FLOAT_EQ(t.swingSpeed, 4.0f);
    EXPECT_FLOAT_EQ(t.startSpeed, 4.0f);
}

} // namespace

namespace {

TEST(TetherStep, PinnedPointsRideTheParentsMotionUnlessCarryIsOff) {
    for (std::uint8_t noCarry : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(int{noCarry});
        WorldBuilder world(1);
        GameObject& parent = world.Object().Get();
        GameObject& owner = world.Object(0x2000).Parent(parent).Get();
        GiveBones(owner, {{0, 0, 2}, {0, 0, 1}});
        TetherSection s;
        s.points = {{1u, 0u}, {0u, 1u}};
        C::Tether& t = AddTether(owner, s);
        t.noParentCarry = noCarry;
        // The parent moves after the tether was set up, from x 0 to 1, and the owner's own world
        // transform is not updated. What the pinned bone gains therefore comes from the carry.
        parent.worldTransform.matrix.SetTranslation({1, 0, 0});
        parent.worldTransform.flags.hasTranslation = 1;
        C::UpdateTether(t, 1.0f / 60.0f, false);
        EXPECT_FLOAT_EQ(owner.childTransforms[0].matrix.m[3][0], noCarry ? 0.0f : 1.0f);
        EXPECT_EQ(owner.attachParent == nullptr, noCarry == 0); // the carry clears the attachment parent
    }
}

} // namespace

namespace {

TEST(TetherStep, InertiaCutsAnImpliedVelocityAboveTheFollowLimit) {
    struct Case {
        float base, previousX;
    };
    // Velocity 1 along x: a limit of 2 leaves it, a limit of 0.1 cuts it to 1 x 0.1^2 / 1^2.
    for (const Case c : {Case{2.0f, -1.0f}, Case{0.1f, -0.01f}}) {
        SCOPED_TRACE(c.base);
        Pair p(1);
        GameObject& anchor = p.world.Object(0x2000).Get();
        C::Tether& t = *p.tether;
        t.anchor = Engine::World::Objects::SharedFromPointer(&anchor);
        t.anchorSlot = 0;
        t.followBase = c.base;
        t.refreshPreviousOwner = 1;
        // With an identity inverse, owner space and world space agree and the numbers can be read
        // directly.
        t.ownerInverse = Engine::World::TransformValue::Identity();
        t.points[1].previous = {-1.0f, 0.0f, 1.0f};
        C::ApplyTetherGravityAndInertia(t, 1.0f / 60.0f);
        EXPECT_NEAR(t.points[1].previous.x, c.previousX, 1e-6f);
        // The cut works on the previous position; the point itself stays where it is.
        EXPECT_NEAR(p.Free()[0], 0.0f, 1e-6f);
    }
}

} // namespace
