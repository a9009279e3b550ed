// The tether step: step limits, forces and noise, integration, links, planes, damping and the measure.
#include "support/TetherFixtures.h"
#include "support/WorldBuilder.h"
#include "world/components/BoneSimulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

namespace C = Engine::World::Components;
using namespace Karnwick::Testing;
using vur::ziz::GameObject;

// A pinned top bone and a free bone below it, no links.
struct Pair {
    explicit Pair(int game) : world(game), owner(world.Object(0x2000).Get()) {
        GiveBones(owner, {{0, 0, 2}, {0, 0, 1}});
        TetherSection s;
        s.points = {{1u, 0u}, {0u, 1u}};
        tether = &AddTether(owner, s);
    }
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
    for (const Case c : {Case{0.1f, 0.0333333015f}, Case{0.001f, 0.005f}, Case{0.02f, 0.02f}}) {
        SCOPED_TRACE(c.dt);
        Pair p(2);
        C::Tether& t = *p.tether;
        t.stepSmoothing = 1.0f;
        C::UpdateTether(t, c.dt, 0);
        EXPECT_FLOAT_EQ(t.smoothedStep, c.h);
        EXPECT_FLOAT_EQ(p.Free()[2], 1.0f - 30.0f * c.h * c.h); // at rest, under gravity alone
        EXPECT_FLOAT_EQ(t.lastStep, c.dt);
        EXPECT_EQ(t.resetVelocities, 0);
    }
}

TEST(TetherStep, StepsWithoutAUsableLengthDoNothing) {
    for (float dt :
         {0.0f, -0.01f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        Pair p(1);
        C::UpdateTether(*p.tether, dt, 0);
        EXPECT_FLOAT_EQ(p.Free()[2], 1.0f);
        EXPECT_FLOAT_EQ(p.tether->lastStep, 0.0f);
    }
}

TEST(TetherStep, ConstantForceWithoutWindScrollsTheNoiseAndWrapsAt512) {
    Pair p(1);
    C::Tether& t = *p.tether;
    t.noiseOffset[0] = 512.0f;
    t.noiseSpeed[0] = 0.5f;
    t.noiseOffset[1] = 3.0f;
    t.noiseSpeed[1] = 0.0f;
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
    t.windScale = t.forceHigh = {2.0f, 2.0f, 2.0f};
    t.noiseOffset[0] = 7.0f;
    C::ApplyTetherWind(t, 1.0f);
    EXPECT_FLOAT_EQ(t.noiseOffset[0], 7.0f);
    EXPECT_FLOAT_EQ(t.points[1].force.x, 0.0f);
}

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
        s.linkPasses = 1;
        C::Tether& t = AddTether(owner, s);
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
        p.Free()[2] = -0.5f;
        t.points[1].previous = {c.previousX, 0.0f, -0.4f};
        C::CollideTetherPlanes(t);
        EXPECT_FLOAT_EQ(p.Free()[2], 0.0f);
        EXPECT_FLOAT_EQ(t.points[1].previous.z, -0.4f * c.kept);
        EXPECT_FLOAT_EQ(t.points[1].previous.x, c.previousX * c.kept);
        EXPECT_FLOAT_EQ(p.Top()[2], 2.0f);
    }
}

TEST(TetherStep, ThirdGameRewindChangeTakesEveryFreeVelocity) {
    const std::uint32_t saved = C::BoneSimulationChangeValue();
    for (std::uint8_t second : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(int{second});
        C::BoneSimulationChangeValue() = 0;
        Pair p(2);
        C::Tether& t = *p.tether;
        t.gravity = {};
        C::UpdateTether(t, 1.0f / 60.0f, 0);
        t.points[1].previous.x = -0.1f; // moving along +x
        C::UpdateTether(t, 1.0f / 60.0f, second);
        EXPECT_FLOAT_EQ(p.Free()[0], second ? 0.0f : 0.1f);
    }
    C::BoneSimulationChangeValue() = saved;
}

TEST(TetherStep, StretchIsTheMeanFreeMotionOverTheSquaredStep) {
    Pair p(1);
    C::Tether& t = *p.tether;
    EXPECT_FLOAT_EQ(C::TetherStretch(t), 0.0f); // no step yet
    t.lastStep = 0.5f;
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
    C::UpdateTether(t, 1.0f / 30.0f, 0);
    // The second of the pair is placed where the first lands and is not integrated on its own.
    EXPECT_FLOAT_EQ(owner.childTransforms[2].matrix.m[3][2], owner.childTransforms[1].matrix.m[3][2]);
    EXPECT_FLOAT_EQ(owner.childTransforms[2].matrix.m[3][0], owner.childTransforms[1].matrix.m[3][0]);
    EXPECT_EQ(t.points[2].movedByPartner, 0); // cleared at the end of the step
}

} // namespace
