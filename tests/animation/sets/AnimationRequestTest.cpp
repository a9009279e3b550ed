/*
 * Asks an object to play animations by number and checks what the request does to its playback
 * state. A request may start the animation, be refused, wait in the pending fields while stepping
 * is deferred, or go through a transition of the playing animation's entry, which plays another
 * target first or cross-fades. The fixture gives the object three animations, numbered 0 to 2, and
 * tests add transitions to them before requesting. Playback state carries over from one request to
 * the next, so the order of requests within a test matters.
 */
#include "animation/objects/ObjectAnimationState.h"
#include "animation/sets/AnimationRequests.h"
#include "animation/tracks/TrackState.h"
#include "animation/tracks/TrackTime.h"
#include "support/ChannelSetWriter.h"

#include "animation/LayerFixture.h"

#include <gtest/gtest.h>

namespace {

using Karnwick::Testing::ChannelSetWriter;
using Karnwick::Testing::Rec;
namespace Animation = Engine::Animation;

// An object with three animations of one entry each (one second long); entries carry the transitions a
// test gives them.
class AnimationRequestTest : public Karnwick::Testing::AnimationLayerTest {
protected:
    // The base set-up runs first because the sets and channels below are made with the base
    // fixture's helpers. All three animations share one channel set, so they differ only by number
    // and by the transitions added to them.
    void SetUp() override {
        AnimationLayerTest::SetUp();
        ChannelSetWriter writer;
        writer.Channel(0x0001)
            .Key(30, 0x0080)
            .Record(Rec().Vectors({{0, 0, 0}}))
            .Key(30, 0x0080)
            .Record(Rec().Vectors({{1, 0, 0}}));
        Animation::ChannelSet& channels = Channels(writer);
        for (int i = 0; i < 3; ++i)
            sets[i] = &Set(Animation::NoLoopTarget, {&channels});
        slots.sets.assign(sets, sets + 3);
        object.animation.playback.slots = &slots;
    }
    // The switch is shared by all tests and one of them turns it off, so it is turned on again
    // even when that test stops early.
    void TearDown() override {
        Animation::TransitionsSwitch() = 1;
        AnimationLayerTest::TearDown();
    }
    // A transition of animation `from`'s entry: requesting `id` plays `target` first.
    void Transition(int from, std::uint16_t id, std::int16_t target, std::uint8_t flags, std::uint8_t code) {
        // The row belongs to the animation being left. Transition(0, 2, 1, 0, 0) means that asking
        // for 2 while 0 plays goes to 1 first.
        sets[from]->entries[0].idTable.push_back({id, target, flags, code});
    }
    bool Request(std::uint32_t word) { return Animation::RequestObjectAnimation(&object, word, 0, nullptr); }
    float Time() const {
        return Animation::TrackState::Elapsed(object.animation.playback.mainLayer.states[0]);
    }

    Animation::AnimationSet* sets[3] = {};
};

TEST_F(AnimationRequestTest, PlayingAnimationRestartsOnlyWithBitThirtyOneOrOnceStopped) {
    Animation::ObjectAnimationState& play = object.animation.playback;
    ASSERT_TRUE(Request(1));
    EXPECT_EQ(play.currentAnimation, 1);
    EXPECT_EQ(play.started, 1);
    EXPECT_TRUE(play.layerFlags & Animation::LayerFlags::MainActive);

    // Moving the time away from 0 makes a restart visible: 0.75 s must survive a repeated request
    // and fall to 0 on a restart.
    Animation::SetLayerTime(object, 0, 0.75f);
    EXPECT_TRUE(Request(1)); // already playing: nothing changes
    EXPECT_NEAR(Time(), 0.75f, 1e-4f);

    EXPECT_TRUE(Request(1 | Animation::RequestRestart));
    EXPECT_NEAR(Time(), 0.0f, 1e-4f);

    Animation::SetLayerTime(object, 0, 0.75f);
    // Once the layer is stopped, the same word that changed nothing above starts the animation
    // over and clears the flag.
    play.mainLayer.stopped = 1;
    EXPECT_TRUE(Request(1));
    EXPECT_EQ(play.mainLayer.stopped, 0);
    EXPECT_NEAR(Time(), 0.0f, 1e-4f);
}

TEST_F(AnimationRequestTest, RefusedRequestsChangeNothing) {
    Animation::ObjectAnimationState& play = object.animation.playback;
    ASSERT_TRUE(Request(0));
    // The slots hold animations 0 to 2, so 3 is the first number out of range. 0xFFFF is what the
    // queued field holds when nothing waits.
    EXPECT_FALSE(Request(3));
    EXPECT_FALSE(Request(0xFFFF));
    EXPECT_EQ(play.currentAnimation, 0);
    EXPECT_FALSE(Animation::RequestObjectAnimation(nullptr, 0, 0, nullptr));
    play.slots = nullptr;
    EXPECT_FALSE(Request(1));
}

TEST_F(AnimationRequestTest, DeferredRequestOnlySetsThePendingFields) {
    Animation::ObjectAnimationState& play = object.animation.playback;
    ASSERT_TRUE(Request(0));
    Animation::Context().deferral = 1;
    // The time already consumed in the step is stored with the request, as pendingElapsed shows
    // below.
    Animation::Context().consumedTime = 0.25f;
    EXPECT_TRUE(Request(2));
    // Lowered again because the context is shared and later requests would be put off as well.
    Animation::Context().deferral = 0;
    EXPECT_EQ(play.currentAnimation, 0);
    EXPECT_EQ(play.pendingRequest, 255);
    EXPECT_FLOAT_EQ(play.pendingElapsed, 0.25f);
    EXPECT_EQ(play.queuedAnimation, 2);
}

// A transition with blend code 0 plays its target at once and queues the requested animation; a second
// request for the queued one is taken as already queued.
TEST_F(AnimationRequestTest, TransitionPlaysItsTargetAndQueuesTheRequest) {
    Animation::ObjectAnimationState& play = object.animation.playback;
    Transition(0, 2, 1, 0, 0);
    ASSERT_TRUE(Request(0));
    ASSERT_TRUE(Request(2));
    EXPECT_EQ(play.currentAnimation, 1);
    EXPECT_EQ(play.queuedAnimation, 2);
    EXPECT_EQ(play.transition & 0xFFFF, 1u);
    EXPECT_EQ(play.crossFadeLayer, nullptr);
    EXPECT_TRUE(Request(2));
    EXPECT_EQ(play.currentAnimation, 1);

    // With the switch off the request starts at once.
    Animation::TransitionsSwitch() = 0;
    // The restart brings animation 0 back so that its transition to 1 would apply again; with the
    // switch off, the request for 2 passes it by.
    ASSERT_TRUE(Request(0 | Animation::RequestRestart));
    ASSERT_TRUE(Request(2));
    EXPECT_EQ(play.currentAnimation, 2);
}

// A blended transition starts a live cross-fade; one requested while that cross-fade is live mixes it
// into the pose and starts frozen.
TEST_F(AnimationRequestTest, BlendedRequestDuringALiveCrossFadeStartsFrozen) {
    Animation::ObjectAnimationState& play = object.animation.playback;
    // The target equals the requested number, so the request fades straight into it and leaves
    // nothing to queue.
    Transition(0, 1, 1, 0, 5);
    Transition(1, 2, 2, 0, 5);
    ASSERT_TRUE(Request(0));
    ASSERT_TRUE(Request(1));
    ASSERT_NE(play.crossFadeLayer, nullptr);
    EXPECT_TRUE(Animation::IsRegisteredHeapLayer(play.crossFadeLayer));
    EXPECT_EQ(play.crossFadeLayer->blendCode, 5);
    EXPECT_EQ(play.crossFadeLayer->sourceAnimation, 0);
    EXPECT_FALSE(play.crossFadeLayer->flags & Animation::GroupFlags::Frozen);
    EXPECT_TRUE(play.layerFlags & Animation::LayerFlags::CrossFadeActive);
    EXPECT_EQ(play.currentAnimation, 1);
    EXPECT_EQ(play.queuedAnimation, 0xFFFF); // the target was the animation asked for

    // No time is stepped since the last request, so the first cross-fade is still live when this
    // one arrives.
    ASSERT_TRUE(Request(2));
    ASSERT_NE(play.crossFadeLayer, nullptr);
    EXPECT_TRUE(play.crossFadeLayer->flags & Animation::GroupFlags::Frozen);
    // The field is signed, so a value below zero means that its top bit is set.
    EXPECT_LT(play.crossFadeFlags, 0);
    EXPECT_EQ(play.crossFadeLayer->sourceAnimation, 1);
    EXPECT_EQ(play.notificationFlags, Animation::NotificationFlags::SkipThreeLink);
    EXPECT_EQ(play.currentAnimation, 2);
}

TEST_F(AnimationRequestTest, RequestVariantFollowsBitTwentyNineInTheThirdGameOnly) {
    Animation::ObjectAnimationState& play = object.animation.playback;
    for (const int game : {1, 2}) {
        SCOPED_TRACE(game);
        Game(game);
        ASSERT_TRUE(Request(1 | Animation::RequestVariantZero | Animation::RequestRestart));
        // The bit selects variant 0 only when the game number is 2; otherwise it is ignored and
        // the variant stays 1.
        EXPECT_EQ(play.requestVariant, game == 2 ? 0 : 1);
        EXPECT_EQ(play.currentAnimation, 1);
        ASSERT_TRUE(Request(2));
        // A request without the bit gives variant 1 again, so a zero from the request before does
        // not linger.
        EXPECT_EQ(play.requestVariant, 1);
    }
}

} // namespace
