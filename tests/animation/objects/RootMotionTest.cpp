/*
 * Checks how root motion, the displacement an animation step gives an object, ends up in the
 * object's transforms, its dynamics momentum and its animation anchors. Each test writes the
 * starting state straight into the fixture's object, calls one function of the Animation namespace
 * and compares the results with values worked out by hand. The object holds plain pointers to the
 * fixture's dynamics record, parent and fade layer, so these have to be unhooked again before the
 * fixture goes away. Loops over cases reuse the same object and must reset whatever the previous
 * case changed.
 */
#include "animation/objects/RootMotion.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/tracks/TrackState.h"
#include "support/ChannelSetWriter.h"
#include "world/objects/DynamicsState.h"

#include "animation/LayerFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

using Engine::Math::Vec3;
using Karnwick::Testing::ChannelSetWriter;
using Karnwick::Testing::Rec;
namespace Animation = Engine::Animation;
namespace Flags = vur::ziz::ObjectFlags;

void ExpectNear(const Vec3& a, const Vec3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// Sets the matrix and its flag together, so that the value also declares the translation it holds.
// Rotation and its flag stay as they were, which lets a test combine this with QuarterTurn in
// either order.
void Place(Engine::World::TransformValue& value, const Vec3& t) {
    value.matrix.SetTranslation(t);
    value.flags.hasTranslation = 1;
}

// A quarter turn about z: x goes to y.
void QuarterTurn(Engine::World::TransformValue& value) {
    value.matrix.SetAxis(0, {0, 1, 0});
    value.matrix.SetAxis(1, {-1, 0, 0});
    value.flags.hasRotation = 1;
}

class RootMotionTest : public Karnwick::Testing::AnimationLayerTest {
protected:
    // The object comes from the base fixture, while dynamics and parent are members of this class
    // and are destroyed before the base part. Both pointers are therefore cleared first, before
    // the base teardown runs. The cross-fade pointer is not cleared here: a test that calls
    // LiveCrossFade has to end with NoCrossFade.
    void TearDown() override {
        object.dynamics = nullptr;
        object.attachParent = nullptr;
        AnimationLayerTest::TearDown();
    }
    // A cross-fade layer that is live on the object (owned by the test).
    void LiveCrossFade() {
        object.animation.playback.crossFadeLayer = &fade;
        object.animation.playback.layerFlags |= Animation::LayerFlags::CrossFadeActive;
    }
    // Clears the whole flag word, not just CrossFadeActive, so layer flags a test set for itself
    // are lost too.
    void NoCrossFade() {
        object.animation.playback.crossFadeLayer = nullptr;
        object.animation.playback.layerFlags = 0;
    }

    Animation::TrackGroup fade;
    Engine::World::Dynamics::State dynamics;
    vur::ziz::GameObject parent;
};

// The entry mode decides what becomes of a step that moved the object by d.
TEST_F(RootMotionTest, EntryModeKeepsCancelsOrHandsTheDisplacementToTheDynamics) {
    struct Case {
        const char* name;
        std::uint8_t mode;
        bool withDynamics;
        float t;
        bool cancelled;
        std::optional<Vec3> momentum; // the dynamics momentum afterwards, when it changes
    };
    const Vec3 before{1, 2, 3};
    const Vec3 d{0.5f, 0, -1};
    // In the second row d / t is (0.5, 0, -1) / 0.5 = (1, 0, -2), and dividing by the inverse mass
    // 0.5 gives the momentum (2, 0, -4). The object is put back in that row because the dynamics
    // now carry the motion. With a step of 0 there is no velocity to derive, so the displacement
    // stays.
    const Case cases[] = {
        {"mode 6 puts the object back", 6, false, 1.0f / 60, true, std::nullopt},
        {"mode 0 hands the motion to the dynamics", 0, true, 0.5f, true, Vec3{2, 0, -4}},
        {"mode 0 without a dynamics record keeps it", 0, false, 0.5f, false, std::nullopt},
        {"mode 0 with a step of 0 keeps it", 0, true, 0.0f, false, std::nullopt},
        {"mode 3 keeps it", 3, true, 0.5f, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        object.flagWord = Flags::Animated | Flags::FollowsOffset | (c.withDynamics ? Flags::Dynamics : 0);
        object.dynamics = c.withDynamics ? &dynamics : nullptr;
        // Reset for each case, since a mode 0 case overwrites it. The value 7 is a marker: a case
        // without an expected momentum must still find it afterwards.
        dynamics.momentum = {7, 7, 7};
        dynamics.inverseMass = 0.5f;
        object.animation.playback.mainLayer.mode = c.mode;
        Place(object.worldTransform, before + d);
        Place(object.attachmentOffset, {10, 10, 10});
        const Vec3 velocity;
        Animation::ApplyEntryModeMotion(&object, c.t, &velocity, d);
        ExpectNear(Position(), c.cancelled ? before : before + d);
        // The anchored reference transform moves back with the object.
        ExpectNear(object.attachmentOffset.matrix.Translation(),
                   c.cancelled ? Vec3{10, 10, 10} - d : Vec3{10, 10, 10});
        ExpectNear(dynamics.momentum, c.momentum.value_or(Vec3{7, 7, 7}));
    }
}

// An attached object has two transforms to restore. The world step (0, 2, 0) is (2, 0, 0) in the
// frame of the turned parent, so the local offset must go from 3 back to 1 while the world
// position goes from (5, 3, 0) back to (5, 1, 0).
TEST_F(RootMotionTest, EntryModeSixLeavesAnAttachedObjectWhereItWas) {
    Place(parent.worldTransform, {5, 0, 0});
    QuarterTurn(parent.worldTransform);
    object.flagWord = Flags::Animated | Flags::Attached;
    object.attachParent = &parent;
    Place(object.localTransform, {1, 0, 0});
    const Vec3 world{5, 1, 0}; // the local offset turned by the parent
    Place(object.worldTransform, world + Vec3{0, 2, 0});
    object.localTransform.matrix.SetTranslation({3, 0, 0}); // what the step made of it
    object.animation.playback.mainLayer.mode = 6;
    Animation::ApplyEntryModeMotion(&object, 1.0f / 60, nullptr, {0, 2, 0});
    ExpectNear(Position(), world);
    ExpectNear(object.localTransform.matrix.Translation(), {1, 0, 0});
}

TEST_F(RootMotionTest, ModeZeroKeepsTheVelocityAlongTheContactNormal) {
    object.flagWord = Flags::Animated | Flags::Dynamics;
    object.dynamics = &dynamics;
    // Deliberately not of unit length. The old velocity (3, 0, -4) has the part (0, 0, -4) along
    // it, and that result must not grow with the normal's length.
    const Vec3 normal{0, 0, 2};
    dynamics.contactNormal = &normal;
    dynamics.inverseMass = 1.0f;
    dynamics.momentum = {3, 0, -4};
    dynamics.recordFlags = 0x4;
    object.animation.playback.mainLayer.mode = 0;
    const Vec3 velocity;
    Animation::ApplyEntryModeMotion(&object, 0.5f, &velocity, {1, 0, 0});
    // d / t plus the old velocity's part along the normal.
    ExpectNear(dynamics.momentum, {2, 0, -4});

    dynamics.recordFlags = 0x4 | 0x40000; // the rule switched off
    // The first call replaced the momentum, so the old velocity is set again. Without its part
    // along the normal only d / t = (1, 0, 0) / 0.5 = (2, 0, 0) is left.
    dynamics.momentum = {3, 0, -4};
    Animation::ApplyEntryModeMotion(&object, 0.5f, &velocity, {1, 0, 0});
    ExpectNear(dynamics.momentum, {2, 0, 0});
    // The normal is a local of this test, while the dynamics record lives until the fixture is
    // destroyed, so the pointer must not outlast the test body.
    dynamics.contactNormal = nullptr;
}

TEST_F(RootMotionTest, RootVelocityComesFromTheLastTwoRootKeys) {
    struct Case {
        const char* name;
        std::uint16_t previousFrames;
        bool single;
        Vec3 expected;
    };
    // The velocity is the difference of the last two keys times the rate over the frames of the
    // earlier key: (1, 2, 0) * 60 / 10 = (6, 12, 0). The last key's own 20 frames play no part.
    const Case cases[] = {
        {"10 frames between the keys", 10, false, {6, 12, 0}},
        // A key of no frames would divide by zero and send the object to infinity.
        {"a key before the last that lasts no frame", 0, false, {0, 0, 0}},
        {"a channel with a single key", 10, true, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelSetWriter writer;
        auto& channel = writer.Channel(0x0001);
        if (!c.single)
            channel.Key(c.previousFrames, 0x0080).Record(Rec().Vectors({{0, 0, 0}}));
        channel.Key(20, 0x0080).Record(Rec().Vectors({{1, 2, 0}}));
        Animation::TrackState* state = Animation::CreateTrackStateForSet(&Channels(writer));
        fade.states[0] = state;
        fade.rate = 60.0f;
        fade.rootMotionFlags = Animation::RootMotionFlags::ComputeVelocity;
        // Here the group called fade is passed as an ordinary layer, so no cross-fade may be live
        // on the object.
        NoCrossFade();
        object.flagWord = Flags::Animated;
        Place(object.worldTransform, {0, 0, 0});
        Animation::ApplyRootMotion(&object, fade, 0.5f, {1, 1, 1});
        // The object keeps its root velocity from case to case. The later cases thus also show
        // that a zero is really written over the (6, 12, 0) of the first.
        ExpectNear(object.animation.playback.rootVelocity, c.expected);
        // Equality, not a bit test: the request to compute must be gone once the velocity is
        // valid.
        EXPECT_EQ(fade.rootMotionFlags, Animation::RootMotionFlags::VelocityValid);
        // The given displacement and the velocity's share add up. In the first case (1, 1, 1) +
        // (6, 12, 0) * 0.5 = (4, 7, 1).
        ExpectNear(Position(), Vec3{1, 1, 1} + c.expected * 0.5f);
        // Unhooked before the state is destroyed, so the group is not left with a pointer to a
        // dead state.
        fade.states[0] = nullptr;
        Animation::DestroyTrackState(state);
    }
}

TEST_F(RootMotionTest, RootVelocityTurnsWithTheCrossFadePose) {
    ChannelSetWriter writer;
    writer.Channel(0x0001)
        .Key(30, 0x0080)
        .Record(Rec().Vectors({{0, 0, 0}}))
        .Key(30, 0x0080)
        .Record(Rec().Vectors({{1, 0, 0}}));
    Animation::TrackState* state = Animation::CreateTrackStateForSet(&Channels(writer));
    fade.states[0] = state;
    // At this rate the 30 frames of the first key last one second, so the velocity before the turn
    // is (1, 0, 0). The quarter turn of the pose makes it (0, 1, 0).
    fade.rate = 30.0f;
    QuarterTurn(object.animation.playback.crossFadePose);
    ExpectNear(Animation::LayerRootVelocity(fade, object), {0, 1, 0});
    fade.states[0] = nullptr;
    Animation::DestroyTrackState(state);
}

// The fading layer moves the object by the share of the fade still to come: fully at its start, not at
// all at its end.
TEST_F(RootMotionTest, FadingLayerMovesTheObjectByWhatIsLeftOfTheFade) {
    for (const float f : {0.0f, 0.25f, 1.0f}) {
        SCOPED_TRACE(f);
        object.flagWord = Flags::Animated;
        LiveCrossFade();
        fade.mode = 0;
        fade.flags = 0;
        fade.rootMotionFlags = Animation::RootMotionFlags::VelocityValid;
        object.animation.playback.rootVelocity = {4, 0, 0};
        Place(object.worldTransform, {1, 0, 0});
        Place(object.animation.playback.crossFadePose, {0, 0, 0});
        object.animation.playback.crossFadePositionA = {};
        Animation::StepCrossFadeRootMotion(&object, fade, 0.5f, {1, 0, 0}, f);
        // Velocity 4 over a step of 0.5 is 2, scaled by what is left of the fade. At f = 0.25 the
        // object moves 1.5, from 1 to 2.5, and the anchor goes from 0 to 1.5.
        const float moved = 2.0f * (1.0f - f);
        ExpectNear(Position(), {1 + moved, 0, 0});
        // The cross-fade anchors follow the object.
        ExpectNear(object.animation.playback.crossFadePositionA, {moved, 0, 0});
    }
    NoCrossFade();
}

TEST_F(RootMotionTest, LayerWithoutRootMotionOnlyCarriesTheAnchors) {
    object.flagWord = Flags::Animated;
    LiveCrossFade();
    // The velocity is valid and would take the object from 3 to 5, so the flag alone must hold it
    // at 3. The cross-fade pose still moves, from 0 to 2.
    fade.flags = Animation::GroupFlags::NoRootMotion;
    fade.rootMotionFlags = Animation::RootMotionFlags::VelocityValid;
    object.animation.playback.rootVelocity = {4, 0, 0};
    Place(object.worldTransform, {3, 0, 0});
    Place(object.animation.playback.crossFadePose, {0, 0, 0});
    Animation::StepCrossFadeRootMotion(&object, fade, 0.5f, {1, 0, 0}, 0.0f);
    ExpectNear(Position(), {3, 0, 0});
    ExpectNear(object.animation.playback.crossFadePose.matrix.Translation(), {2, 0, 0});
    NoCrossFade();
}

TEST_F(RootMotionTest, DeltaTurnsIntoTheParentsFrame) {
    ExpectNear(Animation::DeltaToParentSpace(&object, {1, 2, 3}), {1, 2, 3});
    object.attachParent = &parent;
    // A delta is a direction, so the parent's translation must not enter the result. Only its
    // rotation counts, and it is undone: the parent turns x to y, so a world delta along y is one
    // along x in its frame.
    Place(parent.worldTransform, {9, 9, 9});
    ExpectNear(Animation::DeltaToParentSpace(&object, {1, 2, 3}), {1, 2, 3});
    QuarterTurn(parent.worldTransform);
    ExpectNear(Animation::DeltaToParentSpace(&object, {0, 1, 0}), {1, 0, 0});
}

TEST_F(RootMotionTest, AnchorsMoveOnlyForAnimatedObjects) {
    object.flagWord = Flags::FollowsOffset;
    Place(object.attachmentOffset, {1, 1, 1});
    Animation::ShiftAnimationAnchors(&object, {1, 0, 0}, Animation::AnchorParts::Both);
    ExpectNear(object.attachmentOffset.matrix.Translation(), {1, 1, 1});
    object.flagWord |= Flags::Animated;
    // The attachment offset belongs to the reference part, so shifting only the cross-fade part
    // leaves it at 1. The next call names the reference part and moves it to 2.
    Animation::ShiftAnimationAnchors(&object, {1, 0, 0}, Animation::AnchorParts::CrossFade);
    ExpectNear(object.attachmentOffset.matrix.Translation(), {1, 1, 1});
    Animation::ShiftAnimationAnchors(&object, {1, 0, 0}, Animation::AnchorParts::Reference);
    ExpectNear(object.attachmentOffset.matrix.Translation(), {2, 1, 1});
}

} // namespace
