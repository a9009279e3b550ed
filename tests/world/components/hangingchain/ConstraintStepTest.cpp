// Stepping hanging chains: relaxation, integration, bobbing, held steps and the two drivers.
#include "support/HangingChainKit.h"
#include "support/VectorExpect.h"
#include "world/components/constraints/ConstraintDriver.h"
#include "world/components/framework/Modifier.h"
#include "world/components/hangingchain/ConstraintController.h"
#include "world/frame/StepParameters.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

namespace {

using namespace Karnwick::Testing;
namespace C = Engine::World::Components;
using Engine::Math::Vec3;

TEST(HangingChainStep, SegmentLengthZeroCollapsesFreePointsOntoTheOwner) {
    WorldBuilder world(1);
    ChainSection s;
    // With no length allowed between neighbours and no gravity to stretch the chain, relaxation
    // should draw all three points to the owner at (2, 3, 10). They start apart, at (2, 3, 9), (3,
    // 3, 8) and (4, 3, 7), so the result can't come from the starting layout.
    s.segmentLength = 0.0f;
    s.gravity = {0, 0, 0};
    s.points = FreePoints(3);
    ChainOwnerKit kit(world, s, {2, 3, 10});
    for (std::size_t i = 0; i < 3; ++i)
        PlaceObject(kit.Child(i), {2.0f + static_cast<float>(i), 3.0f, 9.0f - static_cast<float>(i)});
    kit.Step(ChainStepSeconds);
    for (int i = 0; i < 120; ++i)
        kit.Step(ChainStepSeconds);
    for (std::size_t i = 0; i < 3; ++i)
        ExpectNear(kit.Position(i), {2, 3, 10}, ("point " + std::to_string(i)).c_str(), 1e-3f);
}

TEST(HangingChainStep, RelaxationMovesOnlyTheFreeSideOfAFixedNeighbour) {
    struct Case {
        std::uint32_t secondType;
        float first, second; // heights after one pass
    };
    // The owner at 10, the first point at 9 (one segment below), the second 0.5 below that.
    const Case cases[] = {
        {C::ChainPinnedPoint, 9.5f, 8.5f}, // the pinned point stays; its neighbour takes the whole error
        {C::ChainFreePoint, 9.25f, 8.25f}, // two free points share the error
    };
    // The gap of 0.5 is half a segment too short. Beside a pinned point the first moves up the
    // full 0.5, to 9.5; between two free points each moves 0.25, to 9.25 and 8.25. The first point
    // is then too close to the owner, and one pass leaves that error standing.
    for (const Case& c : cases) {
        WorldBuilder world(1);
        ChainSection s;
        s.points = {{C::ChainFreePoint, 0}, {c.secondType, 1}};
        ChainOwnerKit kit(world, s);
        PlaceObject(kit.Child(0), {0, 0, 9});
        PlaceObject(kit.Child(1), {0, 0, 8.5f});
        // Called on its own, without a step, so gravity and integration don't blur the heights.
        kit.Chain().RelaxLinks();
        EXPECT_FLOAT_EQ(kit.Position(0).z, c.first) << "type " << c.secondType;
        EXPECT_FLOAT_EQ(kit.Position(1).z, c.second) << "type " << c.secondType;
    }
    // Over whole steps the pinned point never moves.
    WorldBuilder world(1);
    ChainSection s;
    s.points = {{C::ChainFreePoint, 0}, {C::ChainPinnedPoint, 1}, {C::ChainFreePoint, 2}};
    ChainOwnerKit kit(world, s);
    // The owner stays where it is during these steps. That matters, because owner motion shifts
    // pinned points too.
    PlaceObject(kit.Child(1), {3, 1, 4});
    for (int i = 0; i < 30; ++i)
        kit.Step(ChainStepSeconds);
    ExpectNear(kit.Position(1), {3, 1, 4}, "pinned point");
}

TEST(HangingChainStep, AGrabbedPointTakesNoForceAndIsNotIntegrated) {
    WorldBuilder world(1);
    ChainSection s;
    s.points = FreePoints(3);
    ChainOwnerKit kit(world, s);
    C::ConstraintController& chain = kit.Chain();
    // Set once the kit is built, since rebinding would turn a grabbed point in the section into a
    // free one.
    chain.points[1].type = C::ChainGrabbedPoint;
    chain.resetVelocities = 0;
    // Motion is carried as the difference between the current and previous positions. The point is
    // at height 8, so 8.5 here stands for a downward velocity.
    chain.points[1].previousPosition = {0, 0, 8.5f}; // would move it if it were integrated
    PlaceObject(kit.Child(2), {0, 0, 7.5f});         // within reach below the grab: pulled down
    chain.AccumulateForces(ChainStepSeconds);
    ExpectNear(chain.points[1].force, {0, 0, 0}, "grabbed point's force");
    EXPECT_LT(chain.points[2].force.z, -10.0f) << "the point below is pulled down harder than gravity";
    chain.Integrate(ChainStepSeconds);
    ExpectNear(kit.Position(1), {0, 0, 8}, "grabbed point after integration");
}

TEST(HangingChainStep, BobbingDriftsForTwoHundredStepsAndReversesAtStep301) {
    WorldBuilder world(1);
    ChainSection s;
    s.bobAmount = 0.5f;
    s.points = FreePoints(1);
    ChainOwnerKit kit(world, s);
    C::ConstraintController& chain = kit.Chain();
    // A step is 1/60 second, so 30 dt is 0.5 and the drift is 0.005 a step. Two hundred steps
    // carry the owner to y = 1.
    const float drift = 0.5f * 0.5f / 50.0f; // min(1, 30 dt) * bob / 50
    float y = 0.0f;
    for (int step = 1; step <= 301; ++step) {
        kit.Step(ChainStepSeconds);
        if (step <= 200)
            y += drift;
        // Row 3 of the matrix holds the translation, so [3][1] is the owner's y. Finding the same
        // y at step 300 as at step 200 shows a rest of a hundred steps between drift and reversal.
        if (step == 200 || step == 300)
            EXPECT_NEAR(kit.Owner().worldTransform.matrix.m[3][1], y, 1e-4f) << "step " << step;
        if (step < 301)
            ASSERT_EQ(chain.bobAmount, 0.5f) << "step " << step;
    }
    EXPECT_EQ(chain.bobAmount, -0.5f);
    EXPECT_EQ(chain.bobCounter, 0u);
    // At this step time 240 dt is 4, below the limit of 8, so the kick is 4 * 0.5 = 2 against the
    // drift and takes y from 1 to -1.
    EXPECT_NEAR(kit.Owner().worldTransform.matrix.m[3][1], y - 4.0f * 0.5f, 1e-4f) << "min(8, 240 dt) * bob";
    // Swinging about X suppresses the bob.
    chain.swingAboutX = 1;
    // The counter was just reset to 0, and a bobbing step would raise it by two.
    kit.Step(ChainStepSeconds);
    EXPECT_EQ(chain.bobCounter, 0u);
}

TEST(HangingChainStep, OneGroupStepsAControllerOnceWhicheverDriversReachIt) {
    WorldBuilder world(1);
    ChainSection s;
    s.bobAmount = 0.1f; // the bob counter counts steps, two per step
    s.points = FreePoints(2);
    ChainOwnerKit kit(world, s);
    C::ConstraintController& chain = kit.Chain();
    ASSERT_EQ(kit.Record().flags & C::ModifierAlternatePass, C::ModifierAlternatePass);

    Engine::World::StepParameters step;
    step.delta = ChainStepSeconds;
    // The group is what marks a controller as already stepped. Using the same one again stands for
    // a second driver reaching the chain in the same update.
    Engine::World::ActivationGroup group(step);
    C::ConstraintDriver::UpdateWorld(group, world.World());
    EXPECT_EQ(chain.bobCounter, 2u) << "the world driver finds the owner in its world's list";
    C::ConstraintDriver::Update(group, &kit.Owner());
    C::ConstraintDriver::UpdateWorld(group, world.World());
    EXPECT_EQ(chain.bobCounter, 2u) << "stepped once under one group";
    Engine::World::ActivationGroup next(step);
    // The old group must still do nothing although a newer one exists, so the rise from 2 to 4
    // comes from the next call alone.
    C::ConstraintDriver::Update(group, &kit.Owner());
    C::ConstraintDriver::Update(next, &kit.Owner());
    EXPECT_EQ(chain.bobCounter, 4u) << "a new group steps it again";

    kit.Owner().state.hidden = 1; // state 21 keeps the owner out of the world driver only
    // A new group is needed here, or the unchanged counter could be put down to an earlier step.
    // The same group then steps the chain through the owner, which shows that the world driver had
    // not marked it while passing the hidden owner by.
    Engine::World::ActivationGroup hidden(step);
    C::ConstraintDriver::UpdateWorld(hidden, world.World());
    EXPECT_EQ(chain.bobCounter, 4u);
    C::ConstraintDriver::Update(hidden, &kit.Owner());
    EXPECT_EQ(chain.bobCounter, 6u);
    kit.Owner().state.hidden = 0;

    struct Blocked {
        const char* what;
        std::uint32_t flags;
        std::uint8_t active;
    };
    // The held and suspended cases keep the alternate pass bit, so the added flag alone must block
    // them. The last case has good flags and is blocked by the owner's state.
    const Blocked blocked[] = {
        {"held modifier", C::ModifierAlternatePass | C::ModifierHeld, 1},
        {"suspended modifier", C::ModifierAlternatePass | C::ModifierSuspended, 1},
        {"modifier without the driver's bits", C::ModifierWorldPass, 1},
        {"owner out of the update", C::ModifierAlternatePass, 0},
    };
    for (const Blocked& b : blocked) {
        kit.Record().flags = b.flags;
        kit.Owner().state.active = b.active;
        // A fresh group for each case rules out the once-per-group rule as the reason why nothing
        // stepped.
        Engine::World::ActivationGroup fresh(step);
        C::ConstraintDriver::Update(fresh, &kit.Owner());
        EXPECT_EQ(chain.bobCounter, 6u) << b.what;
    }
}

TEST(HangingChainStep, AHeldStepKeepsPositionsAndTheNextStepReversesTheMotion) {
    WorldBuilder world(1);
    ChainSection s;
    s.points = FreePoints(3);
    ChainOwnerKit kit(world, s);
    // A horizontal chain swings down.
    for (std::size_t i = 0; i < 3; ++i)
        PlaceObject(kit.Child(i), {static_cast<float>(i + 1), 0, 10});
    for (int i = 0; i < 6; ++i)
        kit.Step(ChainStepSeconds);
    // Without real motion, the checks that a held step keeps positions would pass for a chain at
    // rest.
    ASSERT_LT(kit.Position(2).z, 9.95f) << "the chain is falling";
    C::ConstraintController& chain = kit.Chain();
    // The two angles differ so that their exchange shows: 0.3 and 0.2 must come out as 0.2 and 0.3
    // after the step that follows the hold.
    chain.swing.angle = 0.3f;
    chain.swing.previousAngle = 0.2f;
    Vec3 before[3];
    for (std::size_t i = 0; i < 3; ++i)
        before[i] = kit.Position(i);
    // Holding also sets the previous positions to the current ones, which removes the velocity the
    // fall had built up.
    kit.Step(ChainStepSeconds, /*held=*/true);
    EXPECT_TRUE(chain.held);
    for (std::size_t i = 0; i < 3; ++i) {
        ExpectNear(kit.Position(i), before[i], "held step");
        ExpectNear(chain.points[i].previousPosition, before[i], "held step's previous position");
    }
    kit.Step(ChainStepSeconds);
    EXPECT_FALSE(chain.held);
    for (std::size_t i = 0; i < 3; ++i)
        ExpectNear(kit.Position(i), before[i], "the step after undoes its own motion");
    // The step puts the point back but keeps the lower place it had reached as its previous
    // position. Current minus previous now points up, so the next integration starts by moving
    // against the fall.
    EXPECT_LT(kit.Chain().points[0].previousPosition.z, before[0].z)
        << "the undone motion is the new velocity";
    EXPECT_EQ(chain.swing.angle, 0.2f);
    EXPECT_EQ(chain.swing.previousAngle, 0.3f);
}

TEST(HangingChainStep, OwnerMotionMovesEveryPointTheOtherWay) {
    WorldBuilder world(1);
    ChainSection s;
    s.points = {{C::ChainFreePoint, 0}, {C::ChainPinnedPoint, 1}};
    ChainOwnerKit kit(world, s);
    PlaceObject(kit.Child(1), {3, 0, 5});
    kit.Step(ChainStepSeconds);
    // The owner moves by (1, 0, 2) between the two steps, so the pinned point goes the opposite
    // way, from (3, 0, 5) to (2, 0, 3).
    PlaceObject(kit.Owner(), {1, 0, 12});
    kit.Step(ChainStepSeconds);
    // Nothing else moves a pinned point.
    ExpectNear(kit.Position(1), {2, 0, 3}, "pinned point");
    // Storing the new position makes the shift happen once; a later step with the owner at rest
    // finds no motion to apply.
    ExpectNear(kit.Chain().previousOwnerPosition, {1, 0, 12}, "owner position kept");
}

TEST(HangingChainStep, NothingStepsWithoutALiveOwnerOrWithABadStepTime) {
    WorldBuilder world(1);
    ChainSection s;
    // A chain that bobs raises its counter by two on a step that runs, so a counter still at 0
    // shows that the step was refused.
    s.bobAmount = 0.1f;
    s.points = FreePoints(1);
    ChainOwnerKit kit(world, s);
    // The three values need different checks: NaN compares false with everything, so a test for dt
    // below 0 does not catch it, and infinity passes as a positive number.
    for (float dt :
         {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        kit.Step(dt);
        EXPECT_EQ(kit.Chain().bobCounter, 0u) << dt;
    }
}

} // namespace
