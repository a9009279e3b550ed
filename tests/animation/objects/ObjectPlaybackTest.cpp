/*
 * Drives whole steps of an animated object and checks their effect on the main layer, the
 * cross-fade, the playback rate, settling, the stepping context and event keys. PlayingObject
 * supplies an object that already plays; the tests then change a flag or a field, step the object
 * and read back its track state. The stepping context is shared through Context() and outlives a
 * test's objects, so pointers put there have to be cleared again. EventKey does that for the tests
 * that apply a key: it makes an object current when built and clears it when destroyed.
 */
#include "animation/channels/EventKeys.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/objects/ObjectBlendState.h"
#include "animation/sets/AnimationSet.h"
#include "animation/tracks/TrackState.h"
#include "support/AnimatedObjectKit.h"
#include "support/ByteWriter.h"
#include "world/objects/DynamicsState.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using namespace Engine::Animation;
using Karnwick::Testing::AnimatedObjectKit;
using Karnwick::Testing::BoneHolding;
using Karnwick::Testing::ByteWriter;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

constexpr float Step = 1.0f / 60.0f;

// An object set up with a one-bone skeleton, playing a set that holds bone 0 at (5, 0, 0) for ten
// seconds.
struct PlayingObject {
    // The skeleton has to be in place before SetUp, and the set is played last, which fills the
    // main layer's first state that Main() relies on.
    explicit PlayingObject(int game = 1) : world(game), kit(world) {
        object = &kit.Object();
        kit.UseSkeleton(*object, kit.Skeleton(1));
        kit.SetUp(*object);
        channels = &kit.Channels(BoneHolding({0, 0, 0}, {5, 0, 0}, 600));
        kit.Play(*object, kit.Set({channels}));
    }
    ObjectAnimationState& Play() { return object->animation.playback; }
    // Dereferences the first state without a check, so it may be used only while a set is bound to
    // the main layer.
    TrackState& Main() { return *Play().mainLayer.states[0]; }
    // A live cross-fade layer over `frames` frames playing the same channels.
    TrackGroup& CrossFade(std::uint8_t frames) {
        TrackGroup* layer = CreateHeapLayer();
        layer->states[0] = CreateTrackStateForSet(channels);
        // The code is the length less one, so 60 frames are stored as 59. A length of 0 would wrap
        // to 255.
        layer->blendCode = static_cast<std::uint8_t>(frames - 1);
        Play().crossFadeLayer = layer;
        // A fade needs both the layer pointer and this flag; the flag without a layer fades
        // nothing.
        Play().layerFlags |= LayerFlags::CrossFadeActive;
        return *layer;
    }

    // Declared before kit because members are built in declaration order and kit is constructed
    // from world; destruction runs the other way, so kit goes first.
    WorldBuilder world;
    AnimatedObjectKit kit;
    GameObject* object = nullptr;
    ChannelSet* channels = nullptr;
};

TEST(ObjectPlayback, TheStepPlaysTheMainLayerOntoTheBones) {
    PlayingObject s;
    GameObject* bone = s.object->animation.partList.parts.at(0);
    ASSERT_TRUE(bone->flagWord & Flags::Attached) << "the bones hang from the object";
    s.kit.Step(*s.object, Step);
    // An attached bone is posed relative to its parent, so the held x = 5 appears in its local
    // transform.
    EXPECT_FLOAT_EQ(bone->localTransform.matrix.Translation().x, 5.0f);
    EXPECT_NEAR(s.Main().channelStates[0].time, Step, 1e-6);
}

TEST(ObjectPlayback, AStoppedObjectPlaysNothingButStillCrossFades) {
    PlayingObject s;
    s.Play().mainLayer.stopped = 1;
    // Sixty frames last one second, so the fade needs four steps of 0.25 s.
    TrackGroup& fade = s.CrossFade(60);
    for (int i = 1; i <= 3; ++i) {
        s.kit.Step(*s.object, 0.25f);
        EXPECT_EQ(s.Main().channelStates[0].time, 0.0) << "the main layer stays where it stopped";
        // A step of 0.25 s is 15 frames and adds 3840, which makes 256 units a frame. The stored
        // blend factor is the share of the 60 frames that has passed: 0.25, 0.5, then 0.75.
        EXPECT_EQ(fade.elapsed, i * 3840);
        EXPECT_FLOAT_EQ(std::bit_cast<float>(fade.states[0]->channelStates[0].selector), 0.25f * i);
        EXPECT_TRUE(s.Play().layerFlags & LayerFlags::CrossFadeActive);
    }
    // The fourth step reaches 60 frames, and the fade ends although the main layer is still
    // stopped.
    s.kit.Step(*s.object, 0.25f);
    EXPECT_FALSE(s.Play().layerFlags & LayerFlags::CrossFadeActive) << "the blend length has passed";
    EXPECT_EQ(s.Play().mainLayer.stopped, 1);
}

TEST(ObjectPlayback, ACrossFadeReachingItsLengthWithinAStepEndsInThatStep) {
    PlayingObject s;
    TrackGroup& fade = s.CrossFade(6); // a tenth of a second
    // A marker that a stored blend factor would overwrite.
    fade.states[0]->channelStates[0].selector = 0x12345678;
    // This step is 12 frames long, twice the fade's 6. The end is found before the elapsed time or
    // the blend factor is written, so both keep their old values.
    s.kit.Step(*s.object, 0.2f);
    EXPECT_FALSE(s.Play().layerFlags & LayerFlags::CrossFadeActive);
    EXPECT_EQ(fade.states[0]->channelStates[0].selector, 0x12345678u) << "no blend factor was stored";
    EXPECT_EQ(fade.elapsed, 0);
}

TEST(ObjectPlayback, EntryModeTwoTakesItsRateFromTheObjectsMovement) {
    struct Case {
        const char* name;
        Engine::Math::Vec3 velocity;
        float t;
        float rate;
    };
    // The moving cases fit a rate of one over the step time: 1 / (1/60) = 60, while 1 / 0.001 =
    // 1000 is held at 255. The speed, 5 in the third case and 3 in the fourth, does not show in
    // the rate; only standing still does. A zero step gives 1, so there is no division by zero.
    const Case cases[] = {
        {"standing still gives rate 1", {0, 0, 0}, Step, 1.0f},
        {"a step of no time gives rate 1", {3, 0, 0}, 0.0f, 1.0f},
        {"the normal step plays at the authored speed", {3, 4, 0}, Step, 60.0f},
        {"a very short step is capped", {3, 0, 0}, 0.001f, 255.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayingObject s;
        s.kit.Dynamics(*s.object, c.velocity);
        s.Play().mainLayer.mode = 2;
        s.kit.Step(*s.object, c.t);
        EXPECT_NEAR(s.Play().mainLayer.rate, c.rate, c.rate * 1e-4f);
        // The new rate has to arrive in the track state as well as in the layer.
        EXPECT_NEAR(s.Main().rate, c.rate, c.rate * 1e-4f);
    }
}

TEST(ObjectPlayback, OtherEntryModesAndStoppedObjectsKeepTheirRate) {
    PlayingObject s;
    s.kit.Dynamics(*s.object, {3, 0, 0});
    s.kit.Step(*s.object, Step);
    EXPECT_EQ(s.Play().mainLayer.rate, 60.0f) << "mode 0";
    s.Play().mainLayer.mode = 2;
    s.Play().mainLayer.stopped = 1;
    // In mode 2 the rate depends on the step time, and half a second would not give 60, so the
    // unchanged rate shows that a stopped layer is left out.
    s.kit.Step(*s.object, 0.5f);
    EXPECT_EQ(s.Play().mainLayer.rate, 60.0f) << "stopped";
}

TEST(ObjectPlayback, TheFirstStepOfAShownObjectSettlesItOnce) {
    struct Case {
        const char* name;
        int game;
        bool drawn, culled, hidden;
        bool settles;
    };
    const Case cases[] = {
        {"drawn", 1, true, false, false, true},
        {"not drawn", 1, false, false, false, false},
        {"culled", 1, true, true, false, false},
        {"hidden in the later games", 1, true, false, true, false},
        {"hidden in the first game", 0, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayingObject s(c.game);
        // Setting the object up has already settled it, so the flag is cleared to let the next
        // step settle it again.
        s.object->animation.animationFlags &= static_cast<std::uint8_t>(~AnimationFlags::Settled);
        s.object->state.drawn = c.drawn;
        s.object->state.culled = c.culled;
        s.object->state.hidden = c.hidden;
        s.Main().channelStates[0].time = 2.0;
        s.Play().layerFlags |= LayerFlags::CrossFadeActive; // no layer: nothing fades
        s.Play().mainLayer.stopped = 1;
        // No time passes, so a cleared cross-fade flag can come only from settling, not from a
        // fade that reached its length.
        s.kit.Step(*s.object, 0.0f);
        EXPECT_EQ((s.object->animation.animationFlags & AnimationFlags::Settled) != 0, c.settles);
        EXPECT_EQ((s.Play().layerFlags & LayerFlags::CrossFadeActive) == 0, c.settles);
        EXPECT_EQ(s.Play().mainLayer.stopped, 1) << "settling a stopped object keeps it stopped";
    }
}

TEST(ObjectPlayback, StepWithTimeIgnoresTimesThatAreNotFiniteAndPutsTheStepTimeBack) {
    PlayingObject s;
    // Differs from the 0.25 passed below, which lets the test tell the time used for the step from
    // the time put back after it.
    s.kit.StepTime() = 0.5f;
    for (float bad : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_FALSE(StepObjectWithTime(s.object, bad));
        EXPECT_EQ(s.Main().channelStates[0].time, 0.0);
    }
    EXPECT_TRUE(StepObjectWithTime(s.object, 0.25f));
    EXPECT_NEAR(s.Main().channelStates[0].time, 0.25, 1e-6);
    EXPECT_EQ(s.kit.StepTime(), 0.5f);
    EXPECT_EQ(Context().animatedObject, nullptr);
}

TEST(ObjectPlayback, EvaluatePoseNeedsAnAnchoredObjectAndKeepsTheDeferralAsOne) {
    PlayingObject s;
    s.object->flagWord &= ~Flags::FollowsOffset;
    // The offset 7 and the deferral 5 are markers: an evaluation that ran would change them, as
    // the second half of the test shows for the deferral.
    s.object->attachmentOffset.matrix.SetTranslation({7, 7, 7});
    Context().deferral = 5;
    EvaluateObjectPose(s.object, 3);
    EXPECT_EQ(s.object->attachmentOffset.matrix.Translation().x, 7.0f);
    EXPECT_EQ(Context().deferral, 5) << "nothing ran";
    s.object->flagWord |= Flags::FollowsOffset;
    // The deferral is still 5 here and comes back as 1: it is kept as a yes or no, not as a count.
    // Zero stays zero, as the next call shows.
    EvaluateObjectPose(s.object, 1);
    EXPECT_EQ(Context().deferral, 1);
    Context().deferral = 0;
    EvaluateObjectPose(s.object, 1);
    EXPECT_EQ(Context().deferral, 0);
}

TEST(ObjectPlayback, TheEvaluationGuardPutsTheContextBackWhenAnExceptionPasses) {
    PlayingObject s;
    SteppingContext& context = Context();
    context.animatedObject = s.object;
    try {
        // The guard remembers the context as it is here, with animatedObject set and the other two
        // pointers null, so the changes must come after it. Unwinding through the guard brings
        // those values back.
        EvaluationGuard guard;
        context.animatedObject = nullptr;
        context.currentObject = s.object;
        context.trackState = &s.Main();
        throw std::runtime_error("stepping failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(context.animatedObject, s.object);
    EXPECT_EQ(context.currentObject, nullptr);
    EXPECT_EQ(context.trackState, nullptr);
    {
        // Leaving the scope normally must not restore anything, so the guard has to tell unwinding
        // from an ordinary exit.
        EvaluationGuard guard;
        context.currentObject = s.object;
    }
    EXPECT_EQ(context.currentObject, s.object) << "a normal exit keeps what the evaluation did";
    // The context outlives s, so it must not keep pointers to an object that is about to be
    // destroyed.
    context.currentObject = nullptr;
    context.animatedObject = nullptr;
}

// An event key of the given record, current on the object.
struct EventKey {
    // Only one of these should live at a time: the destructor sets the context's pointers to null
    // and does not bring back earlier ones, so an inner key would take the object away from an
    // outer one.
    EventKey(GameObject& object, std::vector<std::uint8_t> bytes, double time = 0.0)
        : record(std::move(bytes)) {
        key.duration = 60;
        key.flags = 0x1000;
        // Borrowed from the vector member, which must not be resized while the key points into it.
        key.record = record.data();
        key.recordLength = record.size();
        state.time = time;
        Context().currentObject = Context().animatedObject = &object;
    }
    ~EventKey() {
        // The bytes belong to the vector, so the key lets go of them before the vector frees them.
        key.record = nullptr;
        Context().currentObject = Context().animatedObject = nullptr;
    }
    std::vector<std::uint8_t> record;
    KeyRecord key;
    ChannelState state;
};

TEST(ObjectPlayback, StartAnimationKeysRestoreTheRecordedPlayback) {
    PlayingObject s;
    s.object->animation.animationFlags &= static_cast<std::uint8_t>(~AnimationFlags::Settled);
    s.Play().started = 0;
    s.Main().channelStates[0].time = 3.0;
    // The record opens with its own size, 2 + 2 + 4 + 2 + 2 + 4 + 4 = 20 bytes, and then its kind,
    // 1. The 4, 0x0002FFFF and 30.0 come back below as the queued animation, the transition and
    // the rate. The last argument is the key's time, half a second.
    EventKey event(*s.object,
                   ByteWriter().U16(20).U16(1).U32(0).U16(4).U16(0).U32(0x0002FFFF).F32(30.0f).Take(), 0.5);
    ApplyEventKey(event.key, event.state);
    EXPECT_EQ(s.Play().mainLayer.rate, 30.0f);
    // Half a second at rate 30 is 15 frames, which is 0.25 s of a clip timed at 60 frames a
    // second. The time is replaced, not added to the 3.0 set before.
    EXPECT_NEAR(s.Main().channelStates[0].time, 0.25, 1e-6) << "sought to the key's time at half the rate";
    EXPECT_TRUE(s.object->animation.animationFlags & AnimationFlags::Settled);
    EXPECT_EQ(s.Play().started, 1);
    EXPECT_EQ(s.Play().queuedAnimation, 4);
    EXPECT_EQ(s.Play().transition, 0x0002FFFFu);
    EXPECT_EQ(TransitionsSwitch(), 1) << "transitions are switched on again";
}

TEST(ObjectPlayback, StartAnimationKeysStepAnObjectWithoutSlots) {
    WorldBuilder world;
    AnimatedObjectKit kit(world);
    GameObject& object = kit.Object();
    kit.UseSkeleton(object, kit.Skeleton(1));
    kit.UseSingleAnimation(object, kit.Channels(BoneHolding({0, 0, 0}, {5, 0, 0}, 600)));
    kit.SetUp(object);
    // This object plays through a single track state and not through a main layer, so the key has
    // to take another path.
    TrackState* single = object.animation.trackState;
    ASSERT_TRUE(single);
    EXPECT_EQ(single->rate, 60.0f) << "joining the world gives the state its rate";
    kit.StepTime() = 0.25f;
    // This shorter record, 2 + 2 + 4 = 8 bytes, carries no rate or transition. The key's time is
    // 0, so the 0.25 below comes from the current step time: the state is stepped, not sought.
    EventKey event(object, ByteWriter().U16(8).U16(1).U32(0).Take());
    ApplyEventKey(event.key, event.state);
    EXPECT_NEAR(single->channelStates[0].time, 0.25, 1e-6);
}

TEST(ObjectPlayback, OverlayKeysStartAndStopTheRecordedLayers) {
    struct Case {
        const char* name;
        int game;
        std::uint32_t first;
        bool overlays;
    };
    const Case cases[] = {
        {"a recorded index starts the layer", 1, 0, true},
        {"no index in the first game switches the overlays off", 0, 0xFFFFFFFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayingObject s(c.game);
        struct ObjectBlendState* blend = ObjectBlendState(s.object, true);
        ASSERT_TRUE(blend);
        // Set beforehand so that the first game's case has something to switch off.
        s.Play().layerFlags |= LayerFlags::OverlaysActive;
        // The record starts layer 0, so a current layer of 1 shows whether the key puts the
        // selection back afterwards.
        blend->currentLayer = 1;
        // Twelve bytes, kind 8, then two indices, the first for layer 0. The value 0xFFFFFFFF
        // means no index, so the second one starts nothing.
        EventKey event(*s.object, ByteWriter().U16(12).U16(8).U32(c.first).U32(0xFFFFFFFF).Take());
        ApplyEventKey(event.key, event.state);
        EXPECT_EQ((s.Play().layerFlags & LayerFlags::OverlaysActive) != 0, c.overlays);
        EXPECT_EQ(blend->currentLayer, 1) << "the current layer is put back";
        if (c.overlays)
            EXPECT_TRUE(blend->layers[0].active);
    }
}

} // namespace
