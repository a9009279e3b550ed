/*
 * Records objects while simulated frames pass, then steps the rewind and compares the animation,
 * clock, collision and camera state with what was recorded. Each registered object has a clock
 * entry with one history ring per chosen track; captures and animation requests append keys there,
 * and playback reads them back. The recorder's state drives all of it: 1 records, 3 plays back, 4
 * finishes the rewind on the next step and leaves 0. Tests set that state by hand, so an object
 * must be registered and have history before 3 or 4 is set.
 */
#include "world/rewind/Rewind.h"

#include "animation/channels/ChannelStateSnapshot.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/objects/ObjectBlendState.h"
#include "animation/sets/AnimationRequests.h"
#include "animation/sets/AnimationSet.h"
#include "animation/tracks/TrackState.h"
#include "collision/shapes/ShapeSet.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "support/AnimatedObjectKit.h"
#include "support/CollisionBuilders.h"
#include "support/RewindFixtures.h"
#include "support/WorldBuilder.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

namespace Rewind = Engine::World::Rewind;
namespace Tracks = Rewind::Tracks;
namespace Flags = vur::ziz::ObjectFlags;
using namespace Engine::Animation;
using Karnwick::Testing::AnimatedObjectKit;
using Karnwick::Testing::BoneHolding;
using Karnwick::Testing::Recordable;
using Karnwick::Testing::RecorderScope;
using Karnwick::Testing::SetWorldX;
using Karnwick::Testing::WorldBuilder;
using Karnwick::Testing::WorldX;
using vur::ziz::GameObject;

// The word an overlay key holds for a layer on which nothing plays.
constexpr std::uint32_t NoOverlay = 0xFFFFFFFF;

// The offset is in bytes, not words. In the keys read here offset 4 holds the animation of the
// main track or of the first overlay layer, and offset 8 that of the second layer. Copying avoids
// any demand on the record's alignment.
std::uint32_t Word(const Rewind::ValueRecord& key, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, key.record + offset, sizeof value);
    return value;
}

// A recorded animated object of one game: a one-bone skeleton playing `main` (a long set unless given)
// as animation 0, with the listed rewind settings.
struct RecordedAnimation {
    // The default of 600 frames lasts about 10 seconds, going by 6 frames for 0.1 s, so the main
    // animation does not run out during a test unless a shorter set is asked for. Settings are
    // applied last but the object is not registered here, which lets a test prepare more state
    // before its first keys are taken.
    RecordedAnimation(int game, std::initializer_list<int> settings, std::uint16_t mainFrames = 600)
        : world(game), kit(world) {
        object = &kit.Object();
        kit.UseSkeleton(*object, kit.Skeleton(1));
        kit.SetUp(*object);
        kit.Play(*object, kit.Set({&kit.Channels(BoneHolding({0, 0, 0}, {5, 0, 0}, mainFrames))}));
        Recordable(*object, settings);
    }
    // Another animation of `frames` frames; returns its index.
    std::uint16_t Animation(std::uint16_t frames = 600) {
        return kit.AddSlot(*object, kit.Set({&kit.Channels(BoneHolding({0, 0, 0}, {1, 0, 0}, frames))}));
    }
    // Needs RegisterObject first; with no entry `at` throws instead of reading past the end.
    Rewind::Entry& Entry() { return recorder.Clock().entries.at(0); }
    // A last frame is recorded before the state changes, so playback starts from the object's
    // present state.
    void StartRewind() {
        Rewind::RecordFrame();
        recorder.Clock().state = 3;
    }

    // The order of these members matters: the kit is built from the world, and destruction runs
    // the other way, with the recorder first and the world last.
    WorldBuilder world;
    AnimatedObjectKit kit;
    RecorderScope recorder;
    GameObject* object = nullptr;
};

TEST(RewindAnimation, OverlayKeysHoldEachLayersAnimationAndARewindStartsThemAgain) {
    for (int game : {0, 1, 2}) {
        SCOPED_TRACE(game);
        const bool twoLayers = game != 0;
        RecordedAnimation s(game, {4});
        GameObject& object = *s.object;
        const std::uint16_t first = s.Animation();
        const std::uint16_t second = s.Animation();
        struct ObjectBlendState* blend = ObjectBlendState(&object, true);
        ASSERT_NE(blend, nullptr);
        StartAnimationOnLayer(object, *blend, first, false);
        if (twoLayers) {
            // Starting and stopping an overlay act on the current layer, so it is switched to 1
            // for the second animation and put back at once.
            blend->currentLayer = 1;
            StartAnimationOnLayer(object, *blend, second, false);
            blend->currentLayer = 0;
        }

        Rewind::RegisterObject(&object);
        Rewind::HistoryRing& ring = *s.Entry().Ring(Tracks::AnimationState);
        ASSERT_EQ(ring.Count(), 1) << "the first key is taken at registration";
        // A key is one leading word plus one word for each layer: 4 + 4 = 8 bytes in the first
        // game, 4 + 2 * 4 = 12 in the later ones.
        ASSERT_EQ(ring.LastKey()->recordLength, twoLayers ? 12u : 8u);
        EXPECT_EQ(Word(*ring.LastKey(), 4), first);
        if (twoLayers)
            EXPECT_EQ(Word(*ring.LastKey(), 8), second);
        s.recorder.Record(30);

        // Both overlays stop; the key taken now stops them.
        StopOverlayLayer(object, *blend, 0);
        if (twoLayers) {
            blend->currentLayer = 1;
            StopOverlayLayer(object, *blend, 0);
            blend->currentLayer = 0;
        }
        // The capture therefore cannot tell a stopped layer by its index in the later games; it
        // has to look at whether the layer is active. The first game reports -1.
        ASSERT_EQ(CurrentOverlayAnimation(object), twoLayers ? first : -1)
            << "a stopped later-game layer keeps its index";
        // Captured directly, so the stop gets its key at this moment and not at the next regular
        // capture. A count of 2 also shows that the 30 steps before it added no key.
        Rewind::Track::CaptureFrame(s.Entry(), 0.0f);
        ASSERT_EQ(ring.Count(), 2);
        EXPECT_EQ(Word(*ring.LastKey(), 4), NoOverlay) << "a stopped layer is recorded as stopped";
        if (twoLayers)
            EXPECT_EQ(Word(*ring.LastKey(), 8), NoOverlay);
        s.recorder.Record(30);

        s.StartRewind();
        // 30 steps were recorded after the stop, so 40 steps back pass the stop key and reach the
        // time when the overlays still played.
        for (int i = 0; i < 40; ++i)
            Rewind::WorldStep();
        ASSERT_EQ(s.recorder.Clock().state, 3) << "still within the reserve";
        EXPECT_TRUE(object.animation.playback.layerFlags & LayerFlags::OverlaysActive);
        EXPECT_EQ(blend->layers[0].active, 1);
        EXPECT_EQ(blend->layers[0].animationIndex, first);
        if (twoLayers) {
            EXPECT_EQ(blend->layers[1].active, 1);
            EXPECT_EQ(blend->layers[1].animationIndex, second);
        }
        EXPECT_EQ(blend->currentLayer, 0) << "the replay puts the current layer back";
    }
}

TEST(RewindAnimation, ValueAnimationKeysAreMadeAtRegistrationAndReusedByCaptures) {
    WorldBuilder world(1);
    AnimatedObjectKit kit(world);
    RecorderScope recorder;
    // The value animation is the object's animation values record (flag 0x2000000).
    GameObject& animated = kit.Object(vur::ziz::ObjectFlags::AnimationValues);
    Engine::Animation::ChannelSet& values = kit.Channels(BoneHolding({0, 0, 0}, {1, 0, 0}));
    ++values.referenceCount;
    animated.animationValues = Engine::Animation::CreateTrackStateForSet(&values);
    const std::size_t channels = animated.animationValues->channelStates.size();
    ASSERT_GT(channels, 0u);
    GameObject& still = kit.Object();
    for (GameObject* object : {&animated, &still}) {
        Recordable(*object, {15});
        // Entries are numbered in order of registration: the animated object gets 0 and the still
        // one 1.
        Rewind::RegisterObject(object);
    }
    Rewind::HistoryRing& kept = *recorder.Clock().entries.at(0).Ring(Tracks::AnimationValues);
    Rewind::HistoryRing& none = *recorder.Clock().entries.at(1).Ring(Tracks::AnimationValues);
    std::vector<const void*> made;
    // This walks every slot of the ring, not only the keys in use, because the snapshots are made
    // before the slots are needed.
    for (const Rewind::SnapshotEntry& entry : kept.entries) {
        const auto* snapshot = static_cast<const vur::anim::AnimationChannelStateSnapshot*>(
            kept.KeyOf(entry).Part(KeyRecord::ChannelStatesPart).get());
        ASSERT_NE(snapshot, nullptr) << "every slot is prepared with its snapshot";
        EXPECT_EQ(snapshot->entries.size(), channels);
        made.push_back(snapshot);
    }

    recorder.Record(60); // two frame captures
    ASSERT_GE(kept.Count(), 2);
    // Comparing addresses proves the reuse: a capture that made a new snapshot would leave a
    // different pointer in its slot.
    for (std::size_t i = 0; i < kept.entries.size(); ++i)
        EXPECT_EQ(kept.KeyOf(kept.entries[i]).Part(KeyRecord::ChannelStatesPart).get(), made[i])
            << "captures write into the prepared snapshot";
    // An object without animation values still gets its keys, but they carry no snapshot.
    ASSERT_GE(none.Count(), 2);
    for (const Rewind::SnapshotEntry& entry : none.entries)
        EXPECT_EQ(none.KeyOf(entry).snapshot, nullptr) << "nothing to keep, nothing made";
}

TEST(RewindAnimation, ARequestWhileRecordingIsKeptAsAStartKeyWithTheVariantAsForce) {
    // One request under one recorder state. It leaves a start key only in state 1 and for an
    // object with time scaling on; `force` is what the entry must then hold, and stays 0 when
    // nothing is recorded.
    struct Case {
        int game;
        int mode;
        std::uint8_t timeScaleOn;
        std::uint32_t requestBits;
        bool recorded;
        std::uint32_t force;
    };
    const Case cases[] = {
        {1, 1, 1, 0, true, 1},
        {0, 1, 1, 0, true, 1},
        {2, 1, 1, 0, true, 1},
        {2, 1, 1, RequestVariantZero, true, 0}, // the third game's variant 0 does not force a jump
        {1, 1, 0, 0, false, 0},                 // only time-scaled objects
        {1, 6, 1, 0, false, 0},                 // suspended
        {1, 0, 1, 0, false, 0},                 // recording stopped
        {1, 3, 1, 0, false, 0},                 // playing back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "game " << c.game << " mode " << c.mode << " scaled "
                                        << int(c.timeScaleOn) << " bits " << c.requestBits);
        RecordedAnimation s(c.game, {10});
        GameObject& object = *s.object;
        object.timeScaleOn = c.timeScaleOn;
        const std::uint16_t other = s.Animation();
        Rewind::RegisterObject(&object);
        s.recorder.Record(6);
        Rewind::HistoryRing& ring = *s.Entry().Ring(Tracks::Animation);
        const std::uint16_t before = ring.Count();
        // Set only after the six recorded steps, so each case begins with the same kind of history
        // and differs in the request alone.
        s.recorder.Clock().state = c.mode;

        ASSERT_TRUE(RequestObjectAnimation(&object, other | RequestRestart | c.requestBits, 0, nullptr));
        // The animation changes in all cases; the recorder's state decides only whether the change
        // is kept.
        EXPECT_EQ(object.animation.playback.currentAnimation, other);
        ASSERT_EQ(ring.Count(), before + (c.recorded ? 1 : 0));
        EXPECT_EQ(s.Entry().force, c.force);
        if (c.recorded) {
            // No offset applies outside a sequence advance, so the key carries the present game
            // time.
            EXPECT_EQ(ring.Last()->keyTime, Engine::Core::Clock::Data().gameMicros);
            EXPECT_EQ(Word(*ring.LastKey(), 4), other) << "the start key names the started animation";
        }
    }
}

TEST(RewindAnimation, ARequestFromASequenceAdvanceIsDatedBackByTheLeftoverTime) {
    // Animation 0 plays for 0.1 s with a transition in progress that queues animation 1: a step of
    // 0.15 s ends it with 0.05 s left over, and the queued animation starts in the advance.
    RecordedAnimation s(1, {10}, 6);
    GameObject& object = *s.object;
    object.timeScaleOn = 1;
    const std::uint16_t queued = s.Animation();
    Rewind::RegisterObject(&object);
    s.recorder.Record(6);
    s.recorder.Clock().state = 1;
    Rewind::HistoryRing& ring = *s.Entry().Ring(Tracks::Animation);
    const std::uint16_t before = ring.Count();
    ObjectAnimationState& play = object.animation.playback;
    // Both fields are needed: the transition marks a change in progress, and the queued index
    // names what starts when animation 0 ends.
    play.transition = 0;
    play.queuedAnimation = queued;

    s.kit.Step(object, 0.15f);
    ASSERT_EQ(play.currentAnimation, queued);
    ASSERT_EQ(ring.Count(), before + 1);
    const std::int64_t now = Engine::Core::Clock::Data().gameMicros;
    // 0.15 s less 0.1 s leaves 0.05 s, or 50'000 microseconds before now. The tolerance of 1000
    // microseconds allows for rounding, as the leftover is computed in float seconds.
    EXPECT_NEAR(static_cast<double>(ring.Last()->keyTime), static_cast<double>(now - 50'000), 1000.0);
    EXPECT_EQ(Word(*ring.LastKey(), 4), queued);
    EXPECT_EQ(s.recorder.Clock().requestOffset, 0.0f) << "the offset is published only during the advance";

    // Outside an advance the key is dated now.
    ASSERT_TRUE(RequestObjectAnimation(&object, 0 | RequestRestart, 0, nullptr));
    EXPECT_EQ(ring.Last()->keyTime, now);
}

TEST(RewindAnimation, AnOffsetReachingBeforeTheNewestKeyKeepsTheKeysInOrder) {
    RecordedAnimation s(1, {10});
    GameObject& object = *s.object;
    object.timeScaleOn = 1;
    Rewind::RegisterObject(&object);
    s.recorder.Clock().state = 1;
    s.recorder.Record(1);
    Rewind::HistoryRing& ring = *s.Entry().Ring(Tracks::Animation);
    const std::int64_t newest = ring.Last()->keyTime;
    {
        // One second is far more than the single step recorded, so the plain date, now less the
        // offset, would lie before the newest key. The key takes the newest key's time instead,
        // since playback needs times that do not run backwards.
        const Rewind::RequestOffsetScope offset(1.0f);
        Rewind::RecordAnimationRequest(&object, 1);
    }
    EXPECT_EQ(ring.Last()->keyTime, newest);
    // Leaving the block ends the scope and clears the offset; otherwise later requests would be
    // dated back as well.
    EXPECT_EQ(s.recorder.Clock().requestOffset, 0.0f);
}

TEST(RewindAnimation, TheLaterGamesMoveTheGameClockBackWithEachRewindStep) {
    for (int game : {0, 1, 2}) {
        SCOPED_TRACE(game);
        WorldBuilder world(game);
        RecorderScope recorder;
        GameObject& object = Recordable(world.Object(), {8});
        Rewind::RegisterObject(&object);
        recorder.Record(60);
        Rewind::RecordFrame();
        recorder.Clock().state = 3;
        Engine::Core::Clock::State& time = Engine::Core::Clock::Data();
        // A known step length makes the expected clock exact.
        time.thisStepMicros = 16'666;
        const std::int64_t before = time.gameMicros;
        Rewind::WorldStep();
        ASSERT_EQ(recorder.Clock().state, 3);
        // 2 * 16'666 = 33'332 microseconds: the first part cancels the step just taken and the
        // second goes one step into the past. The first game leaves its clock alone during
        // playback.
        EXPECT_EQ(time.gameMicros, game == 0 ? before : before - 2 * 16'666)
            << "the step just taken and one more, at rewind speed 1";
        // The float seconds are derived from the microseconds, so both must be moved together.
        if (game != 0)
            EXPECT_FLOAT_EQ(time.gameSeconds,
                            static_cast<float>(static_cast<double>(time.gameMicros) * 1e-6));
        recorder.Clock().state = 4;
        recorder.RewindToEnd();
        EXPECT_EQ(time.gameMicros, recorder.Clock().clockMicros)
            << "the end sets the game clock in every game";
    }
}

TEST(RewindAnimation, TheEndOfARewindRestartsOnlyAnchoredAnimations) {
    for (bool anchored : {false, true}) {
        SCOPED_TRACE(anchored);
        RecordedAnimation s(1, {8});
        GameObject& object = *s.object;
        s.kit.Step(object, 0.5f);
        // The played keys anchor the object; the other case takes the anchor away again.
        if (!anchored)
            object.flagWord &= ~Flags::FollowsOffset;
        // Confirms that playing really set the flag; without it the two cases would not differ.
        ASSERT_EQ((object.flagWord & Flags::FollowsOffset) != 0, anchored);
        const TrackState* main = object.animation.playback.mainLayer.states[0];
        // Half a second in, a restart shows as 0 and an untouched animation as 0.5.
        ASSERT_NEAR(TrackState::Elapsed(main), 0.5f, 1e-4f);
        Rewind::RegisterObject(&object);
        s.recorder.Record(60);
        s.StartRewind();
        Rewind::WorldStep();
        ASSERT_NEAR(TrackState::Elapsed(main), 0.5f, 1e-4f) << "playback leaves the animation alone";
        // State 4 lets the next step finish the rewind, and only there are anchored animations
        // started again.
        s.recorder.Clock().state = 4;
        Rewind::WorldStep();
        ASSERT_EQ(s.recorder.Clock().state, 0);
        EXPECT_NEAR(TrackState::Elapsed(main), anchored ? 0.0f : 0.5f, 1e-4f);
    }
}

TEST(RewindAnimation, CollisionTransformCopiesFollowTheRewoundObjects) {
    // Expected behaviour by game and shape flag. The first game refreshes the copy only at the end
    // and only for ShapeInstance; the later games refresh it during playback and at the end for
    // the flags listed.
    struct Case {
        int game;
        std::uint32_t flag;
        bool duringPlayback;
        bool atTheEnd;
    };
    const Case cases[] = {
        {0, Flags::ShapeInstance, false, true}, {0, Flags::ShapeInstanceB, false, false},
        {1, Flags::ShapeInstance, true, true},  {1, Flags::ShapeInstanceB, true, true},
        {2, Flags::ShapeInstanceB, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "game " << c.game << " flag " << c.flag);
        WorldBuilder world(c.game);
        RecorderScope recorder;
        GameObject& object = Recordable(world.Object(c.flag), {8});
        Engine::Collision::ShapeSet& shapes =
            Karnwick::Testing::GiveShapes(object, {Karnwick::Testing::BoxShape({-1, -1, -1}, {1, 1, 1})});
        Rewind::RegisterObject(&object);
        for (int i = 0; i < 60; ++i) {
            // Moving one unit per step ties the position to the time: after 60 recorded steps, ten
            // steps back lie about ten units behind.
            SetWorldX(object, WorldX(object) + 1.0f);
            recorder.Record(1);
        }
        shapes.previousTransform.matrix.m[3][0] = 1000.0f; // a place the rewind has not put it
        Rewind::RecordFrame();
        recorder.Clock().state = 3;
        for (int i = 0; i < 10; ++i)
            Rewind::WorldStep();
        // Makes sure the object itself has moved back, as the comparison of the copy would mean
        // little otherwise.
        ASSERT_LT(WorldX(object), 55.0f);
        // A copy that is not refreshed still shows the planted 1000, which no recorded position
        // comes near.
        EXPECT_EQ(shapes.previousTransform.matrix.m[3][0], c.duringPlayback ? WorldX(object) : 1000.0f);
        recorder.Clock().state = 4;
        recorder.RewindToEnd();
        EXPECT_EQ(shapes.previousTransform.matrix.m[3][0], c.atTheEnd ? WorldX(object) : 1000.0f);
    }
}

TEST(RewindAnimation, TheEndOfARewindTakesTheCameraIntoTheView) {
    WorldBuilder world(1);
    RecorderScope recorder;
    GameObject& object = Recordable(world.Object(), {8});
    GameObject& camera = world.Object().At(3, 4, 5);
    vur::ziz::WorldContainer& container = world.World();
    container.view.cameraObject = &camera;
    Rewind::RegisterObject(&object);
    recorder.Record(60);
    Rewind::RecordFrame();
    // Goes to the end without any playback step, so the view can only have been filled by the
    // finish itself.
    recorder.Clock().state = 4;
    Rewind::WorldStep();
    ASSERT_EQ(recorder.Clock().state, 0);
    // Row 3 of the view matrix holds the position, here the camera object's 3, 4, 5.
    EXPECT_EQ(container.view.viewMatrix.m[3][0], 3.0f);
    EXPECT_EQ(container.view.viewMatrix.m[3][1], 4.0f);
    EXPECT_EQ(container.view.viewMatrix.m[3][2], 5.0f);
    // The view holds a plain pointer, so it is cleared before the fixtures are torn down.
    container.view.cameraObject = nullptr;
}

} // namespace
