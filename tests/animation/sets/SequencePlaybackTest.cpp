/*
 * Plays sets of several entries on an object's main layer and checks where playback stands
 * afterwards. The sequence tests build entries of known length, bind one and step by a chosen
 * time; whatever an entry does not use up is carried into the next, and the loop target decides
 * what follows the last. Seeking is checked both as a pure calculation and on an object. The
 * second group covers fading from a frozen pose, restarting a group of tracks and weights read
 * from keys.
 */
#include "animation/LayerFixture.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/sets/SetPlayback.h"
#include "animation/tracks/TrackTime.h"
#include "world/objects/DynamicsState.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::Animation;
using Karnwick::Testing::TimedChannels;

// Works in frames at 60 per second, so expected positions can be counted by hand. A test builds a
// set with Frames, binds it with Start, moves it with Step and reads the result through State and
// Elapsed.
class SequencePlaybackTest : public Karnwick::Testing::AnimationLayerTest {
protected:
    // A set whose entries last the given frames at 60 per second.
    AnimationSet& Frames(std::uint8_t loopTarget, const std::vector<std::uint16_t>& lengths) {
        std::vector<ChannelSet*> channels;
        for (std::uint16_t frames : lengths)
            channels.push_back(&Channels(TimedChannels({frames})));
        return Set(loopTarget, channels);
    }
    // Plays the set from the start of entry `entry`.
    void Start(AnimationSet& set, std::uint8_t entry = 0) {
        // Play comes first, then the entry and its repeats are set by hand and that entry is
        // bound, so playback state and track states agree. The assertion ends only this helper;
        // the test itself goes on after a failed bind.
        Play(set);
        object.animation.playback.currentEntry = entry;
        object.animation.playback.repeatsLeft = set.entries[entry].repeatCount;
        ASSERT_TRUE(BindMainLayerToEntry(object, set.entries[entry], false, false, false));
    }
    // Playing through several entries uses up the step bit by bit, so the shared step time has to
    // be restored for whatever reads it next.
    void Step(float t) {
        step = t;
        PlayMainLayer(object);
        EXPECT_EQ(step, t) << "the step time is put back";
    }
    ObjectAnimationState& State() { return object.animation.playback; }
    float Elapsed() { return TrackState::Elapsed(MainTrackState(object)); }
};

TEST_F(SequencePlaybackTest, WalkFindsTheEntryRepeatAndTimeOfASeek) {
    AnimationSet& once = Frames(255, {60, 120});
    AnimationSet& looping = Frames(0, {60, 120});
    AnimationSet& pastEnd = Frames(5, {60, 120});
    AnimationSet& repeated = Frames(255, {60});
    repeated.entries[0].repeatCount = 3;
    AnimationSet& empty = Frames(0, {0, 0});
    // The entries last 1 s and 2 s. 7.5 s is two passes of 3 s plus 1.5 s, which ends 0.5 s into
    // entry 1. With a loop target of 5 the walk goes on at the last entry: 4 s less one pass
    // leaves 1 s there. Repeats count from zero, so 2.25 s of a 1 s entry is repeat 2.
    const struct {
        const char* name;
        AnimationSet* set;
        float t;
        std::uint8_t entry;
        std::uint32_t repeat;
        float time;
        std::uint32_t wraps;
    } cases[] = {
        {"inside the first entry", &once, 0.5f, 0, 0, 0.5f, 0},
        {"inside the second entry", &once, 1.5f, 1, 0, 0.5f, 0},
        {"past a set without loop target", &once, 10.0f, 1, 0, 2.0f, 0},
        {"2.5 sequence lengths with loop target 0", &looping, 7.5f, 1, 0, 0.5f, 2},
        {"a loop target beyond the entries", &pastEnd, 4.0f, 1, 0, 1.0f, 1},
        {"a later repeat", &repeated, 2.25f, 0, 2, 0.25f, 0},
        {"a loop without length", &empty, 3.0f, 1, 0, 0.0f, 0},
    };
    for (const auto& c : cases) {
        const SequencePosition at = WalkAnimationSet(*c.set, c.t);
        EXPECT_EQ(at.entry, c.entry) << c.name;
        EXPECT_EQ(at.repeat, c.repeat) << c.name;
        EXPECT_FLOAT_EQ(at.time, c.time) << c.name;
        EXPECT_EQ(at.wraps, c.wraps) << c.name;
    }
}

TEST_F(SequencePlaybackTest, SeekBindsTheEntryAndCountsTheRepeatsLeft) {
    AnimationSet& set = Frames(0, {60, 120});
    set.entries[1].repeatCount = 2;
    // The two halves of 0x52 are expected in different places: 2 as the layer's mode and 5 in bits
    // 18 to 20 of the record flags.
    set.entries[1].flagByte = 0x52;
    object.flagWord |= vur::ziz::ObjectFlags::Dynamics;
    object.dynamics = new Engine::World::Dynamics::State();
    // All three bits are set beforehand, so the expected 5 shows that bit 19 is cleared and not
    // merely that bits are added. The lowest bit must survive.
    object.dynamics->recordFlags = 0x7u << 18 | 1;
    Play(set);
    Game(1);
    object.timeScaleOn = 1;
    // Doubles the sought time, so 4 s becomes 8 s. That is one pass of 1 + 2 x 2 = 5 s, then 1 s
    // for entry 0 and 2 s for one repeat of entry 1.
    object.scaleFactor = 2.0f;
    // 8 s of a 5 s sequence: one wrap, then entry 0 and the first repeat of entry 1.
    SeekAnimationSet(object, 4.0f);
    EXPECT_EQ(State().currentEntry, 1);
    EXPECT_EQ(State().repeatsLeft, 2 + 1 - 1);
    EXPECT_EQ(State().mainLayer.mode, 2);
    EXPECT_EQ(State().mainLayer.stopped, 0);
    // The entry's dynamics bits, and bit 23 from stepping the object to the sought position.
    EXPECT_EQ(object.dynamics->recordFlags, 0x5u << 18 | 0x800000u | 1);
    ASSERT_NE(MainTrackState(object), nullptr);
    EXPECT_EQ(MainTrackState(object)->set, set.entries[1].channelSets[0]);
}

TEST_F(SequencePlaybackTest, LeftoverRunsThroughSeveralEntriesInOneStep) {
    AnimationSet& set = Frames(255, {10, 10, 10, 10});
    Start(set);
    // 24 frames use up two entries of 10 and leave 4 in the third.
    Step(24.0f / 60.0f);
    EXPECT_EQ(State().currentEntry, 2);
    EXPECT_NEAR(Elapsed(), 4.0f / 60.0f, 1e-5f);
    EXPECT_EQ(State().mainLayer.stopped, 0);
    // Entry 2 has 6 frames left and entry 3 has 10, so 20 frames run past the end. With loop
    // target 255 there is nowhere to go on, and the layer stops on the last entry.
    Step(20.0f / 60.0f);
    EXPECT_EQ(State().currentEntry, 3);
    EXPECT_EQ(State().mainLayer.stopped, 1) << "the sequence ran out";
}

TEST_F(SequencePlaybackTest, BackwardPlayUsesTheLoopBackIndexAtTheFirstEntry) {
    AnimationSet& set = Frames(1, {10, 10});
    Start(set);
    // Three frames back from the start of entry 0 leads to entry 1, the loop target, counted from
    // its end: 10 - 3 = 7 frames.
    Step(-0.05f);
    EXPECT_EQ(State().currentEntry, 1);
    EXPECT_NEAR(Elapsed(), 10.0f / 60.0f - 0.05f, 1e-5f);
}

TEST_F(SequencePlaybackTest, LoopBackIndexBeyondTheEntriesRestartsAtTheLastEntry) {
    AnimationSet& set = Frames(9, {10, 30});
    Start(set);
    // 15 frames finish entry 0 and stand 5 frames into entry 1. The next 35 make 40, 10 more than
    // its length, and those 10 are played from the start of entry 1 again because 9 names no
    // entry.
    Step(15.0f / 60.0f);
    EXPECT_EQ(State().currentEntry, 1);
    Step(35.0f / 60.0f);
    EXPECT_EQ(State().currentEntry, 1);
    EXPECT_NEAR(Elapsed(), 10.0f / 60.0f, 1e-5f);
    EXPECT_EQ(State().mainLayer.stopped, 0);
}

TEST_F(SequencePlaybackTest, LoopBack255StopsAndLaterGamesAlsoFinish) {
    for (int game : {0, 1, 2}) {
        Game(game);
        AnimationSet& set = Frames(255, {10});
        Start(set);
        // The object is shared by the three rounds, so both marks are cleared to keep one round's
        // result out of the next.
        State().finished = 0;
        State().mainLayer.stopped = 0;
        Step(0.5f);
        EXPECT_EQ(State().mainLayer.stopped, 1) << game;
        EXPECT_EQ(State().finished, game != 0 ? 1 : 0) << game;
        // Frees the bound states before the next round binds new ones; the reference lets the call
        // clear the layer's own pointers.
        for (TrackState*& state : State().mainLayer.states)
            DestroyTrackState(state);
    }
}

// Entries of no length never use up any time, so a looping set would go round forever. The
// leftover has to be dropped after one pass, with the layer still running on either entry.
TEST_F(SequencePlaybackTest, EntriesWithoutLengthDropTheLeftoverAfterAWholePass) {
    AnimationSet& set = Frames(0, {0, 0});
    Start(set);
    Step(0.1f);
    EXPECT_EQ(State().mainLayer.stopped, 0);
    EXPECT_LT(State().currentEntry, 2);
}

TEST_F(SequencePlaybackTest, MissingSetStopsAndFinishes) {
    AnimationSet& set = Frames(255, {10});
    Start(set);
    // Taken away after binding, so the advance meets a layer with tracks but no set.
    State().currentSet = nullptr;
    EXPECT_FALSE(AdvanceSequence(object, false));
    EXPECT_EQ(State().mainLayer.stopped, 1);
    EXPECT_EQ(State().finished, 1);
}

} // namespace

namespace {

using Karnwick::Testing::ChannelSetWriter;
using Karnwick::Testing::Rec;

class FrozenCrossFadeTest : public Karnwick::Testing::AnimationLayerTest {};

TEST_F(FrozenCrossFadeTest, FrozenPoseReachesTheAnimationPoseWhenTheBlendLengthHasPassed) {
    Bones(1);
    bones[0]->worldTransform.matrix.SetTranslation({1, 0, 0});
    ChannelSetWriter writer;
    // A key of 600 frames outlasts the one-second fade, so the pose stays constant at x = 9 and
    // only the blend moves the bone.
    writer.Channel(0x0001).Key(600, 0x0080).Record(Rec().Vectors({{0, 0, 0}}));
    writer.Channel(0x0001).Key(600, 0x0080).Record(Rec().Vectors({{0, 0, 0}}));
    writer.Channel(0x0001, 0).Key(600, 0x0080).Record(Rec().Vectors({{9, 0, 0}}));
    AnimationSet& set = Set(255, {&Channels(writer)});
    Play(set);
    ObjectAnimationState& play = object.animation.playback;
    ASSERT_TRUE(BindMainLayerToEntry(object, set.entries[0], false, false, false));
    play.crossFadeLayer = CreateHeapLayer();
    play.crossFadeLayer->flags = GroupFlags::Frozen;
    play.crossFadeLayer->blendCode = 59; // 60 frames: one second
    play.layerFlags = LayerFlags::MainActive | LayerFlags::CrossFadeActive;
    // From 1 to 9 is a distance of 8, and each quarter second covers a quarter of it: 3, 5, 7. The
    // fourth step arrives at 9 and ends the fade.
    for (float expected : {3.0f, 5.0f, 7.0f}) {
        step = 0.25f;
        PlayMainLayer(object);
        EXPECT_NEAR(bones[0]->worldTransform.matrix.Translation().x, expected, 1e-4f);
        EXPECT_TRUE(play.layerFlags & LayerFlags::CrossFadeActive);
    }
    // Read before the fade ends. A quarter second is 15 frames, and 3840 / 15 gives 256 units to a
    // frame.
    EXPECT_EQ(play.crossFadeLayer->elapsed, 3 * 3840);
    EXPECT_TRUE(play.notificationFlags & NotificationFlags::ThreeLinkUpdated);
    step = 0.25f;
    PlayMainLayer(object);
    EXPECT_FLOAT_EQ(bones[0]->worldTransform.matrix.Translation().x, 9.0f);
    EXPECT_FALSE(play.layerFlags & LayerFlags::CrossFadeActive) << "the cross-fade is over";
}

TEST_F(FrozenCrossFadeTest, ResetAndRestartPutTheFirstTrackAlone) {
    object.flagWord |= vur::ziz::ObjectFlags::LayeredTracks;
    AnimationSet& set = Set(255, {&Channels(TimedChannels({60}))});
    // Fills a second slot, so that with layered tracks there is a second state for the restart to
    // silence.
    set.entries[0].channelSets[1] = set.entries[0].channelSets[0];
    Play(set);
    ASSERT_TRUE(BindMainLayerToEntry(object, set.entries[0], false, false, false));
    TrackGroup& layer = object.animation.playback.mainLayer;
    // These values differ from what a restart leaves behind, so each check below shows a field
    // that was really written.
    layer.states[1]->weight = 0.5f;
    layer.states[1]->keepWeight = 1;
    layer.states[0]->synchronisedWeighting = 1;
    layer.states[0]->channelStates[0].time = 0.5;
    std::uint8_t record[4] = {};
    TrackGroup::Restart(layer, 30.0f, record);
    EXPECT_EQ(record[2], 1);
    EXPECT_EQ(layer.states[0]->channelStates[0].time, 0.0);
    EXPECT_EQ(layer.states[0]->rate, 30.0f);
    EXPECT_EQ(layer.states[0]->weight, 1.0f);
    EXPECT_EQ(layer.states[0]->synchronisedWeighting, 0);
    EXPECT_EQ(layer.states[1]->weight, 0.0f);
    EXPECT_EQ(layer.states[1]->keepWeight, 0);
    EXPECT_TRUE(layer.states[1]->flags & TrackFlags::NotDominant);
}

TEST_F(FrozenCrossFadeTest, WeightKeysBlendTheirValuesByTheKeysFraction) {
    object.flagWord |= vur::ziz::ObjectFlags::LayeredTracks;
    AnimationSet& set = Set(255, {&Channels(TimedChannels({60}))});
    set.entries[0].channelSets[1] = set.entries[0].channelSets[0];
    Play(set);
    ASSERT_TRUE(BindMainLayerToEntry(object, set.entries[0], false, false, false));
    // The third float supplies the weight of state 1. The key records and the context hold bare
    // pointers to these locals, so they must live until the weights are applied.
    float values[9] = {0, 0, 0.4f};
    float next[9] = {0, 0, 0.8f};
    KeyRecord key;
    key.record = reinterpret_cast<const std::uint8_t*>(values);
    key.recordLength = sizeof values;
    KeyRecord nextKey;
    nextKey.record = reinterpret_cast<const std::uint8_t*>(next);
    nextKey.recordLength = sizeof next;
    Context().weightKey = &key;
    Context().nextWeightKey = &nextKey;
    // The fraction is the share of the current key and the next one gets the rest: 0.4 x 0.25 +
    // 0.8 x 0.75 = 0.7. State 0 takes what remains to 1, which is 0.3.
    Context().weightFraction = 0.25f;
    ApplyWeightKeys(object);
    EXPECT_FLOAT_EQ(object.animation.playback.mainLayer.states[1]->weight, 0.7f);
    EXPECT_FLOAT_EQ(object.animation.playback.mainLayer.states[0]->weight, 0.3f);
}

} // namespace
