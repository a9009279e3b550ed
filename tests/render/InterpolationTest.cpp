// Render interpolation between fixed steps: snapshots around each step, blended object transforms, bone
// palettes and cameras, and every discrete change drawn live.
#include "render/Interpolation.h"
#include "core/Clock.h"
#include "render/CameraView.h"
#include "render/VisualState.h"
#include "support/InterpolationKit.h"
#include "support/WorldBuilder.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace Karnwick::Testing;
using Engine::Math::Vec3;
using Engine::World::TransformValue;
using vur::ziz::GameObject;
namespace I = Engine::Render::Interpolation;
namespace VS = Engine::Render::VisualState;

Vec3 At(const TransformValue& t) {
    return t.matrix.Translation();
}

// The tolerance leaves room for the rounding of the blend; tests that expect a live transform
// compare the whole matrix with SameMatrixAndFlags instead.
void ExpectAt(const TransformValue& t, Vec3 expected, const char* what) {
    const Vec3 p = At(t);
    EXPECT_NEAR(p.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(p.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(p.z, expected.z, 1e-5f) << what;
}

class Interpolation : public ::testing::Test {
protected:
    WorldBuilder world_;
    // Built from world_, and members are constructed in the order they are declared, so world_ has
    // to stay above it.
    InterpolationKit kit_{world_};
};

TEST_F(Interpolation, AMovedObjectIsBlendedByTheStepFractionAndAStillOneDrawsItsLiveTransform) {
    GameObject& moving = kit_.Object({0, 0, 0});
    GameObject& still = kit_.Object({5, 0, 0});
    kit_.Step();
    // The move happens inside the second step, between its start and end snapshots, so x runs from
    // 0 to 2 and a fraction of 0.25 draws it at 0.5.
    kit_.Step([&] { kit_.Move(moving, {2, 0, 0}); });
    const struct {
        float fraction;
        float x;
    } cases[] = {{0.0f, 0.0f}, {0.25f, 0.5f}, {0.5f, 1.0f}, {1.0f, 2.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        kit_.SetFraction(c.fraction);
        EXPECT_TRUE(I::CanInterpolate(moving));
        EXPECT_EQ(I::ObjectAlpha(moving), c.fraction);
        ExpectAt(VS::InterpolatedTransform(moving), {c.x, 0, 0}, "blended");
        ExpectAt(VS::InterpolatedTransform(still), {5, 0, 0}, "still");
    }
    // The fraction is passed in directly here, past the one set on the kit. NaN gives the step's
    // end, x = 2, as the blend itself does.
    ExpectAt(I::InterpolatedWorldMatrix(moving, std::numeric_limits<float>::quiet_NaN()), {2, 0, 0},
             "a fraction that is not a number gives the current transform");
}

TEST_F(Interpolation, ADiscreteChangeInTheStepOrAMoveAfterItIsDrawnLive) {
    GameObject& other = kit_.Object({9, 0, 0});
    // The changes are lambdas without captures, so that they convert to plain function pointers;
    // what they need comes in as parameters. afterStep selects whether the change runs inside the
    // step or once it has ended.
    const struct {
        const char* what;
        void (*change)(GameObject&, GameObject&, WorldBuilder&);
        bool afterStep;
    } cases[] = {
        {"re-parented",
         [](GameObject& o, GameObject& p, WorldBuilder&) {
             o.attachParent = &p;
             o.flagWord |= vur::ziz::ObjectFlags::Attached;
         },
         false},
        {"owner changed",
         [](GameObject& o, GameObject& p, WorldBuilder&) {
             o.follow.token = Engine::World::Objects::TokenOf(&p);
         },
         false},
        {"home world changed",
         [](GameObject& o, GameObject&, WorldBuilder& w) { o.homeWorld = &w.OtherWorld(); }, false},
        {"state byte changed", [](GameObject& o, GameObject&, WorldBuilder&) { o.state.listed ^= 1; }, false},
        {"moved after the step",
         [](GameObject& o, GameObject&, WorldBuilder&) { o.worldTransform.matrix.m[3][1] = 7.0f; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each case, so that a change made by one row does not carry over to the
        // next.
        GameObject& object = kit_.Object({0, 0, 0});
        kit_.Step();
        kit_.Step([&] {
            // The object moves in every case. Without the discrete change it would be blended to x
            // = 1 at fraction 0.5, so a live result shows that the change switched the blend off.
            kit_.Move(object, {2, 0, 0});
            if (!c.afterStep)
                c.change(object, other, world_);
        });
        // Written straight to the world transform after the end snapshot, so the live x of 7 no
        // longer agrees with the recorded 2.
        if (c.afterStep)
            c.change(object, other, world_);
        kit_.SetFraction(0.5f);
        EXPECT_FALSE(I::CanInterpolate(object));
        // An alpha of 1 stands for the current transform, although the frame's fraction is 0.5.
        EXPECT_EQ(I::ObjectAlpha(object), 1.0f);
        EXPECT_TRUE(
            Engine::World::SameMatrixAndFlags(VS::InterpolatedTransform(object), object.worldTransform));
    }
}

TEST_F(Interpolation, StampsThatNoLongerMatchTurnBlendingOffUntilTheNextFullStep) {
    GameObject& object = kit_.Object({0, 0, 0});
    kit_.Step();
    kit_.Step([&] { kit_.Move(object, {2, 0, 0}); });
    kit_.SetFraction(0.5f);
    // Stops the test here if blending was not on to begin with, since the checks below would then
    // pass without showing anything.
    ASSERT_TRUE(I::CanInterpolate(object));
    kit_.Resync();
    EXPECT_FALSE(I::CanInterpolate(object)) << "a clock resynchronisation";
    // One complete step is enough to blend again after the resynchronisation: 2 to 4 at fraction
    // 0.5 gives 3.
    kit_.Step([&] { kit_.Move(object, {4, 0, 0}); });
    ExpectAt(VS::InterpolatedTransform(object), {3, 0, 0}, "a full step in the new epoch blends again");
    I::ResetObjectHistory(object);
    EXPECT_FALSE(I::CanInterpolate(object)) << "a teleport";
    // Counts a step and ends it without beginning it, so there is no start snapshot belonging to
    // this end.
    ++Engine::Core::Clock::Data().totalSteps;
    I::EndStep();
    EXPECT_FALSE(I::CanInterpolate(object)) << "a step without its start";
}

TEST_F(Interpolation, TheSecondStepOfAFrameStartsFromTheFirstStepsEnd) {
    GameObject& object = kit_.Object({0, 0, 0});
    kit_.Step();
    kit_.Step([&] { kit_.Move(object, {2, 0, 0}); });
    // The flag marks a further step in the same frame. Its start is the state the first step ended
    // with, x = 2, and not the frame's start at 0, so half-way to 3 is 2.5.
    kit_.Step([&] { kit_.Move(object, {3, 0, 0}); }, true);
    ExpectAt(object.interpolation.previous.worldTransform, {2, 0, 0}, "exchanged");
    kit_.SetFraction(0.5f);
    ExpectAt(VS::InterpolatedTransform(object), {2.5f, 0, 0}, "blended");
}

TEST_F(Interpolation, AChildOfAMovingTurningParentIsBlendedInItsParentsSpaceAndStaysAttached) {
    // Not entered into the world, so that it can die while the child is still attached to it.
    GameObject& parent = world_.Object().At(0, 0, 0).Get();
    GameObject& child = kit_.Child(parent, {1, 0, 0});
    kit_.Step();
    kit_.Step([&] {
        kit_.Turn(parent, static_cast<float>(M_PI / 2));
        kit_.Move(parent, {2, 0, 0});
    });
    // The quarter turn takes the child's offset from (1, 0, 0) to (0, 1, 0), and the parent's new
    // place adds (2, 0, 0).
    ExpectAt(child.worldTransform, {2, 1, 0}, "carried");
    kit_.SetFraction(0.5f);
    const TransformValue p = VS::InterpolatedTransform(parent);
    const TransformValue c = VS::InterpolatedTransform(child);
    // Half-way: the parent at (1, 0, 0) turned by 45 degrees, the child one unit along its first axis.
    const float h = std::sqrt(0.5f);
    ExpectAt(p, {1, 0, 0}, "parent");
    // Blending the child's world positions would give the middle of (1, 0, 0) and (2, 1, 0), which
    // is (1.5, 0.5, 0). Blending in the parent's space gives about (1.707, 0.707, 0), still one
    // unit from the drawn parent.
    ExpectAt(c, {1 + h, h, 0}, "child on the arc, not on the chord");
    EXPECT_NEAR(c.matrix.m[0][0], h, 1e-5f);
    EXPECT_NEAR(c.matrix.m[0][1], h, 1e-5f);

    // The parent dies after the step: the child is drawn live.
    Engine::World::Objects::BeginDeferral();
    // The parent goes while the child is still attached to it, so the check meets a parent that is
    // no longer registered. The child is detached before the deferral ends.
    Engine::World::Objects::Unregister(&parent);
    EXPECT_FALSE(I::CanInterpolate(child));
    EXPECT_TRUE(Engine::World::SameMatrixAndFlags(VS::InterpolatedTransform(child), child.worldTransform));
    child.Detach();
    Engine::World::Objects::EndDeferral();
}

TEST_F(Interpolation, ACycleOfThreeOwnersIsNeverBlendedAndEndsTheWalk) {
    GameObject& a = kit_.Object({0, 0, 0});
    GameObject& b = kit_.Object({1, 0, 0});
    GameObject& c = kit_.Object({2, 0, 0});
    a.follow.token = Engine::World::Objects::TokenOf(&b);
    b.follow.token = Engine::World::Objects::TokenOf(&c);
    // Closes the loop: a follows b, b follows c and c follows a, so a walk along the owners has no
    // last object to stop at.
    c.follow.token = Engine::World::Objects::TokenOf(&a);
    kit_.Step();
    // Only a moves, yet b and c must come out live as well, because their owner chains run through
    // the same loop.
    kit_.Step([&] { kit_.Move(a, {3, 0, 0}); });
    kit_.SetFraction(0.5f);
    for (GameObject* o : {&a, &b, &c}) {
        EXPECT_FALSE(I::CanInterpolate(*o));
        EXPECT_TRUE(Engine::World::SameMatrixAndFlags(VS::InterpolatedTransform(*o), o->worldTransform));
    }
    // The reset spreads to related objects, so it too has to come to an end on the loop.
    I::ResetObjectHistory(a);
    EXPECT_EQ(c.interpolation.hasHistory, 0) << "reached through the cycle";
}

TEST_F(Interpolation, ThePaletteBlendsTheBonesThatStillMatchAndTakesTheOthersLive) {
    GameObject& source = kit_.BoneSource(3);
    // Bone 7 is past the source's bones: it has no transform and is taken as it is.
    GameObject& skinned = kit_.SkinnedOn(source, {2, 0, 7});
    kit_.Step();
    kit_.Step([&] {
        source.childTransforms[2].matrix.SetTranslation({2, 4, 0});
        source.childTransforms[0].matrix.SetTranslation({0, 0, 8});
    });
    kit_.SetFraction(0.5f);
    // The count includes the entry for bone 7, although the source has only bones 0 to 2.
    ASSERT_EQ(VS::BoneCount(skinned), 3u);
    const auto& palette = VS::InterpolatedBonePalette(skinned);
    ASSERT_EQ(palette.size(), 3u);
    EXPECT_EQ(palette[0].filled, 1);
    // Palette entries follow the skinned object's list {2, 0, 7} and not the source's order, so
    // entry 0 is bone 2, half-way up to y = 4.
    ExpectAt(palette[0].transform, {2, 2, 0}, "bone 2 of the source");
    EXPECT_EQ(palette[1].filled, 1);
    ExpectAt(palette[1].transform, {0, 0, 4}, "bone 0 of the source");
    // An unfilled entry keeps its place, so the indices of the other entries do not shift.
    EXPECT_EQ(palette[2].filled, 0);

    // A bone changed after the step is taken live.
    source.childTransforms[0].matrix.SetTranslation({0, 0, 9});
    const auto& again = VS::InterpolatedBonePalette(skinned);
    ASSERT_EQ(again.size(), 3u);
    // The new z of 9 differs from the step's recorded end of 8, so this one bone leaves the blend;
    // a blended value would have been 4 or 4.5.
    ExpectAt(again[1].transform, {0, 0, 9}, "live");

    // Dropping the bone source's history drops its users'.
    I::ResetObjectHistory(source);
    EXPECT_EQ(skinned.interpolation.hasHistory, 0);
    // Without history the palette is empty, which is not the same as three live entries, and
    // callers have to tell the two apart.
    EXPECT_TRUE(VS::InterpolatedBonePalette(skinned).empty());
}

TEST_F(Interpolation, TheCameraIsBlendedUnlessItPassesACutKeyOrItsHistoryIsDropped) {
    GameObject& camera = kit_.Object({0, 0, 0});
    kit_.Camera(camera, 1.0f);
    kit_.CameraTrack(camera, 4, 2);
    vur::ziz::WorldContainer& world = world_.World();
    kit_.Step();
    kit_.Step([&] {
        kit_.Move(camera, {4, 0, 0});
        world.view.fov = 2.0f;
        // Key 1 lies before the cut key 2, so position and field of view are both blended: 4 *
        // 0.25 = 1 and 1 + (2 - 1) * 0.25 = 1.25.
        kit_.CameraKey(1);
    });
    kit_.SetFraction(0.25f);
    Engine::Render::CameraView view = Engine::Render::InterpolatedCamera(world);
    EXPECT_FLOAT_EQ(view.viewMatrix.m[3][0], 1.0f);
    EXPECT_FLOAT_EQ(view.fov, 1.25f);

    kit_.Step([&] {
        kit_.Move(camera, {8, 0, 0});
        // Going from key 1 to key 3 passes the cut inside this step. A blend would have put x at 4
        // + 4 * 0.25 = 5.
        kit_.CameraKey(3); // past the cut key 2
    });
    view = Engine::Render::InterpolatedCamera(world);
    EXPECT_FLOAT_EQ(view.viewMatrix.m[3][0], 8.0f) << "cut: not blended from 4";

    // The key stays at 3, so this step passes no cut and blends again from its own start: 8 + 4 *
    // 0.25 = 9.
    kit_.Step([&] { kit_.Move(camera, {12, 0, 0}); });
    view = Engine::Render::InterpolatedCamera(world);
    EXPECT_FLOAT_EQ(view.viewMatrix.m[3][0], 9.0f) << "the cut is over";

    I::ResetObjectHistory(camera);
    view = Engine::Render::InterpolatedCamera(world);
    EXPECT_FLOAT_EQ(view.viewMatrix.m[3][0], 12.0f) << "history dropped";
}

TEST_F(Interpolation, ACameraOnAChildIsCutWhenItsBoneSourceHistoryIsDropped) {
    GameObject& source = kit_.BoneSource(2);
    GameObject& skinned = kit_.SkinnedOn(source, {0, 1});
    kit_.Camera(skinned);
    kit_.Step();
    kit_.Step([&] { kit_.Move(skinned, {2, 0, 0}); });
    kit_.SetFraction(0.5f);
    ASSERT_FLOAT_EQ(Engine::Render::InterpolatedCamera(world_.World()).viewMatrix.m[3][0], 1.0f);
    // The camera sits on the skinned object, and the history is dropped on its bone source. The
    // reset has to travel from the source to its user and so to the camera, which jumps from the
    // blended x = 1 to the live 2.
    I::ResetObjectHistory(source);
    EXPECT_FLOAT_EQ(Engine::Render::InterpolatedCamera(world_.World()).viewMatrix.m[3][0], 2.0f);
}

} // namespace
