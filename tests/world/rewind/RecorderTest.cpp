/*
 * Exercises the rewind recorder from registration to playback in small built worlds, with game
 * index 0, 1 or 2 choosing the first, second or third game's rules. Settings bytes on an object
 * select its tracks, RegisterObject turns those tracks into rings, and recorder.Record runs ticks
 * that fill the rings with keys. Playback tests then set the clock's state to 3 by hand and call
 * WorldStep, which goes back through the same rings. The clock, the app state and the hooks are
 * reached through shared accessors, so a test builds its world first, its RecorderScope second,
 * and registers objects after both.
 */
#include "world/rewind/Rewind.h"

#include "animation/channels/ChannelSet.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "support/RewindFixtures.h"
#include "support/TempFolder.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/containers/WorldSession.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/ObjectRegistry.h"
#include "world/persistent/PersistentState.h"
#include "world/persistent/PersistentStateTable.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace Rewind = Engine::World::Rewind;
namespace Tracks = Rewind::Tracks;
using Karnwick::Testing::Recordable;
using Karnwick::Testing::RecorderScope;
using Karnwick::Testing::SetWorldX;
using Karnwick::Testing::WorldBuilder;
using Karnwick::Testing::WorldX;
using vur::ziz::GameObject;

// The payload's value is of no interest, only whether the pointer is set: the flag rules tell a
// chain with a payload from one without.
void AddModifier(GameObject& object, std::uint32_t kind, bool payload) {
    auto* modifier = new Engine::World::Components::Modifier;
    modifier->kind = kind;
    if (payload)
        modifier->payload = std::make_shared<int>(1);
    object.modifiers.push_back(modifier);
}

// Gives the track bits in the order the rings have in the entry, so a test can check the order as
// well as the set.
std::vector<std::uint32_t> RingOrder(Rewind::Entry& entry) {
    std::vector<std::uint32_t> order;
    for (const Rewind::HistoryRing& ring : entry.rings)
        order.push_back(ring.track);
    return order;
}

// Answers yes for whatever object it gets. The flag cases install it as a hook only in the rows
// with scaleHook set.
bool negativeScaleByte(const GameObject&) {
    return true;
}

// Each row compares the whole mask, so a stray extra track fails just as a missing one does.
TEST(RewindRecorder, TrackFlagsFollowTheRewindSettings) {
    struct Case {
        const char* name;
        int game;
        std::vector<int> bytes;
        std::uint32_t objectFlags;
        std::vector<std::pair<std::uint32_t, bool>> modifiers; // kind, with a payload
        bool scaleHook;
        std::uint32_t expected;
    };
    // Several rows show how tracks compete. Kind 20 with a payload gives 0x100; game 0 keeps
    // position bit 0x1 beside it (0x101), game 1 drops it (0x100). In game 2, kind 48 wins over
    // kind 20 and gives 0x10000 with positions kept, so 0x10001. Where no chain counts, byte 5
    // gives 0x2000 for kind 31 if the object flag is set, and otherwise field of view, which game
    // 0 lacks. The 0x1C7F row has ten bits set for its ten bytes.
    const std::vector<Case> cases = {
        {"nothing", 1, {}, 0, {}, false, 0},
        {"byte 11 alone: kept for its AI", 1, {11}, 0, {}, false, Tracks::NotRecorded},
        {"byte 11 is dropped beside another", 1, {11, 12}, 0, {}, false, Tracks::Ai},
        {"one byte per track", 0, {3, 4, 7, 8, 9, 10, 12, 13, 14, 15}, 0, {}, false, 0x1C7F},
        {"third game: segment chain", 2, {5, 8}, 0, {{48, true}, {20, true}}, false, 0x10001},
        {"hanging chain replaces positions in the later games", 1, {5, 8}, 0, {{20, true}}, false, 0x100},
        {"first game keeps positions beside the chain", 0, {5, 8}, 0, {{20, true}}, false, 0x101},
        {"a chain without payload does not count", 1, {5}, 0x2000, {{20, false}, {31, false}}, false, 0x2000},
        {"model instances need flag 0x2000", 1, {5}, 0, {{31, false}}, false, Tracks::FieldOfView},
        {"the first game has no field-of-view track", 0, {5}, 0, {}, false, 0},
        {"chain deformation in the first game", 0, {6}, 0, {}, false, Tracks::ChainDeformation},
        {"no chain deformation later", 2, {6}, 0, {}, false, 0},
        {"the scale byte in the later games", 2, {12}, 0, {}, true, Tracks::Ai | Tracks::Scale},
        {"no scale track in the first game", 0, {12}, 0, {}, true, Tracks::Ai},
    };
    for (const Case& c : cases) {
        WorldBuilder world(c.game);
        RecorderScope recorder;
        // Has to be in place before TrackFlagsOf runs: byte 12 without this hook gives the AI
        // track alone.
        if (c.scaleHook)
            Rewind::Hooks().scaleByteNegative = negativeScaleByte;
        GameObject& object = world.Object(c.objectFlags);
        for (int byte : c.bytes)
            object.behaviour.settings[byte] = 1;
        for (const auto& [kind, payload] : c.modifiers)
            AddModifier(object, kind, payload);
        // The flags are worked out from the object as it stands; nothing is registered in this
        // test.
        EXPECT_EQ(Rewind::TrackFlagsOf(object), c.expected) << c.name;
    }
}

// Each case starts from an object that would register through byte 8 and then spoils one
// condition, so an empty entry list can be put down to that condition.
TEST(RewindRecorder, ObjectsThatDoNotQualifyAreNotRegistered) {
    // Static so that the lambdas can read it without a capture. A lambda with a capture would not
    // convert to the plain function pointer that prepare is.
    static bool allow = false;
    struct Case {
        const char* name;
        int game;
        void (*prepare)(GameObject&);
    };
    const Case cases[] = {
        {"AI disabled", 1, [](GameObject& o) { o.animation.aiEnabled = 0; }},
        {"only bytes 0 to 2", 1,
         [](GameObject& o) { o.behaviour.settings[8] = 0, o.behaviour.settings[2] = 1; }},
        {"state bits 21 and 22", 1, [](GameObject& o) { o.state.hidden = o.state.removed = 1; }},
        {"the engine's list refuses", 1,
         [](GameObject&) { Rewind::Hooks().listAllows = [] { return allow; }; }},
        {"streaming not started", 2,
         [](GameObject&) { Rewind::Hooks().streamingStarted = [] { return allow; }; }},
    };
    for (const Case& c : cases) {
        WorldBuilder world(c.game);
        RecorderScope recorder;
        GameObject& object = Recordable(world.Object(), {8});
        c.prepare(object);
        Rewind::RegisterObject(&object);
        EXPECT_TRUE(recorder.Clock().entries.empty()) << c.name;
    }
    // A fresh world and scope, free of the refusals above. The final count of 1 covers both edge
    // cases: null adds no entry, and neither does the second call for the same object.
    WorldBuilder world;
    RecorderScope recorder;
    Rewind::RegisterObject(nullptr);
    GameObject& object = Recordable(world.Object(), {8});
    Rewind::RegisterObject(&object);
    Rewind::RegisterObject(&object);
    EXPECT_EQ(recorder.Clock().entries.size(), 1u) << "an object registers once";
}

// Seven settings bytes give seven rings with one channel each. Tracks 0x4, 0x800 and 0x1000 stand
// first and get a key during registration itself; the other four stay empty until a tick.
TEST(RewindRecorder, RegistrationPreparesOneRingPerTrackAndTakesTheFirstKeys) {
    struct Case {
        int game;
        std::uint32_t objectFlags;
        std::uint16_t capacity;
    };
    for (const Case& c : {Case{0, 0x4000, 151}, Case{1, 0x4000, 166}, Case{2, 0, 126}}) {
        WorldBuilder world(c.game);
        RecorderScope recorder;
        GameObject& object = Recordable(world.Object(c.objectFlags), {3, 4, 8, 9, 10, 12, 14});
        Rewind::RegisterObject(&object);
        ASSERT_EQ(recorder.Clock().entries.size(), 1u);
        Rewind::Entry& entry = recorder.Clock().entries[0];
        EXPECT_EQ(RingOrder(entry), (std::vector<std::uint32_t>{0x4, 0x800, 0x1000, 0x1, 0x2, 0x8, 0x20}));
        ASSERT_NE(entry.channels, nullptr);
        EXPECT_EQ(entry.channels->channels.size(), 7u);
        for (Rewind::HistoryRing& ring : entry.rings) {
            EXPECT_EQ(ring.capacity, c.capacity) << c.game;
            // The channel has all its key slots from the start, although at most one is in use
            // here, so recording fills slots instead of adding them.
            EXPECT_EQ(ring.channel->keys.size(), c.capacity);
            const bool first = ring.track == 0x4 || ring.track == 0x800 || ring.track == 0x1000;
            EXPECT_EQ(ring.Count(), first ? 1 : 0) << ring.track;
        }
        // The pending capture makes the next tick take a frame however little time has passed. The
        // schedule test below counts its ticks from that frame.
        EXPECT_TRUE(recorder.Clock().forceCapture);
        EXPECT_EQ(entry.parentMarker, Rewind::NoParentMarker);
    }
    WorldBuilder world;
    RecorderScope recorder;
    // Byte 11 alone gets the object an entry, but no rings and no channel set. Code that walks the
    // entries must therefore expect Recorded() to be false and channels to be null.
    GameObject& kept = Recordable(world.Object(), {11});
    Rewind::RegisterObject(&kept);
    ASSERT_EQ(recorder.Clock().entries.size(), 1u);
    EXPECT_FALSE(recorder.Clock().entries[0].Recorded());
    EXPECT_TRUE(recorder.Clock().entries[0].rings.empty());
    EXPECT_EQ(recorder.Clock().entries[0].channels, nullptr);
}

// A tick is 16,666 µs, and a key is taken on the first tick at or past its period: 100 ms needs 7
// ticks (116,662 µs), half a second needs 31 (516,646 µs) and 5 s needs 301. The tick counts
// passed to Record sit on either side of these limits, so changing one shifts the checks after it.
TEST(RewindRecorder, TheTickCapturesFramesAndKeysOnTheirSchedule) {
    WorldBuilder world(1);
    RecorderScope recorder;
    // Set before the first tick, because the frame stores the scale in force when it is captured.
    Engine::Core::App().timeScale = 0.5f;
    GameObject& parent = world.Object();
    GameObject& object = Recordable(world.Object(), {3, 4, 8, 14});
    Rewind::RegisterObject(&object);
    Rewind::Entry& entry = recorder.Clock().entries[0];
    // The rings exist only after registration, and only for tracks the settings bytes chose, so
    // they are looked up here and not earlier.
    Rewind::HistoryRing& positions = *entry.Ring(Tracks::Position);
    Rewind::HistoryRing& attachment = *entry.Ring(Tracks::Attachment);

    recorder.Record(1); // the registration forces a frame capture
    EXPECT_EQ(recorder.Clock().frameIndex, 1u);
    EXPECT_EQ(recorder.Clock().frames[0].value, std::bit_cast<std::uint32_t>(0.5f))
        << "second game: time scale";
    EXPECT_EQ(positions.Count(), 1);
    EXPECT_EQ(attachment.Count(), 1);
    recorder.Record(6); // 99,996 µs: not yet
    EXPECT_EQ(positions.Count(), 1);
    // Seven ticks after the first key: 7 × 16,666 = 116,662 µs, cut to 116 ms. A key's duration is
    // known only once the next key arrives, which is why entry 0 is read and not the newest one.
    recorder.Record(1);
    EXPECT_EQ(positions.Count(), 2);
    EXPECT_EQ(positions.KeyOf(positions.entries[0]).duration, 116) << "closed with the milliseconds between";
    EXPECT_EQ(attachment.Count(), 1) << "attachment keys come with frame captures only";
    // This reaches tick 32, 31 ticks after the frame taken on tick 1. One tick fewer would give
    // 499,980 µs, just short of half a second.
    recorder.Record(24); // 31 steps since the first frame: 516,646 µs
    EXPECT_EQ(recorder.Clock().frameIndex, 2u);
    EXPECT_EQ(recorder.Clock().frames[1].milliseconds, 516u);
    EXPECT_EQ(attachment.Count(), 2);

    Rewind::HistoryRing& parents = *entry.Ring(Tracks::Parent);
    EXPECT_EQ(parents.Count(), 1);
    // The link is written straight into the two fields, without an attachment call, so the new key
    // can only come from the recorder comparing the parent on its tick.
    object.flagWord |= vur::ziz::ObjectFlags::Attached;
    object.attachParent = &parent;
    recorder.Record(1);
    ASSERT_EQ(parents.Count(), 2) << "a new parent is captured at once";
    std::uint64_t recorded = 0;
    // The parent's address is stored as 8 bytes behind a 4-byte header. memcpy is used because
    // offset 4 need not be aligned for a 64-bit read.
    std::memcpy(&recorded, parents.LastKey()->record + 4, 8);
    EXPECT_EQ(recorded, reinterpret_cast<std::uintptr_t>(&parent));
    // 300 ticks are 4,999,800 µs, still under 5 s; the single tick after them brings 5,016,466 µs
    // and the key.
    recorder.Record(300);
    EXPECT_EQ(parents.Count(), 2);
    recorder.Record(1);
    EXPECT_EQ(parents.Count(), 3) << "and again after 5 s";

    Rewind::HistoryRing& states = *entry.Ring(Tracks::AnimationState);
    EXPECT_EQ(states.Count(), 1);
    // 334 ticks have run so far, and these 1,499 make 1,833, about 30.5 s since registration took
    // the first key. That passes one 30 s period but not two.
    recorder.Record(30 * 60 - 301);
    EXPECT_EQ(states.Count(), 2) << "animation-state keys every 30 s";
    // The link was made by hand, so it is undone by hand before the world is torn down.
    object.flagWord &= ~vur::ziz::ObjectFlags::Attached;
    object.attachParent = nullptr;
}

// 1,200 ticks are about 20 s, longer than either cap, so the reserve has to stop at 9 s or 7 s.
// They hold 1 + 1,199 / 31 = 39 captures, which leaves the index at 39 % 26 = 13 in the first row
// and 39 % 21 = 18 in the second.
TEST(RewindRecorder, TheReserveFillsUpToEachGamesCapAndTheFrameTableWraps) {
    struct Case {
        int game;
        std::int64_t cap;
        std::uint32_t frames;
    };
    for (const Case& c : {Case{0, 9'000'000, 26}, Case{2, 7'000'000, 21}}) {
        WorldBuilder world(c.game);
        RecorderScope recorder;
        Rewind::RegisterObject(&Recordable(world.Object(), {8}));
        recorder.Record(60 * 20);
        EXPECT_EQ(recorder.Clock().reserveMicros, c.cap) << c.game;
        // The forced first capture, then one every 31 steps.
        EXPECT_EQ(recorder.Clock().frameIndex, (1 + (60 * 20 - 1) / 31) % c.frames) << c.game;
        // By now slot 1 has been written twice, the second time after the wrap, so the zero is a
        // recorded value and not an untouched slot.
        EXPECT_EQ(recorder.Clock().frames[1].value, 0u) << "the time scale is kept in the second game only";
    }
}

// Keeps the world and the recorder in optionals, so that each test can choose its game before they
// are built. Members are destroyed in reverse order of declaration, so the recorder goes before
// the world whose objects it refers to; keep this order, and emplace the world first.
class RewindPlayback : public ::testing::Test {
protected:
    // An object recording its position, moved one unit along x per tick for `ticks` ticks.
    void RecordMotion(GameObject& object, int ticks) {
        // The object moves before the tick, so a key taken on a tick already holds that tick's
        // position.
        for (int i = 0; i < ticks; ++i) {
            SetWorldX(object, WorldX(object) + 1.0f);
            recorder->Record(1);
        }
    }
    void StartRewind() {
        // The frame is taken while the clock is not yet in state 3. After the switch, WorldStep
        // plays back.
        Rewind::RecordFrame();
        recorder->Clock().state = 3;
    }

    std::optional<WorldBuilder> world;
    std::optional<RecorderScope> recorder;
};

// Goes through one whole cycle: record, rewind, end the rewind, resume the clock and record again.
TEST_F(RewindPlayback, TheWorldStepMovesObjectsBackAlongTheirHistoryAndResumesFromThere) {
    world.emplace(1);
    recorder.emplace();
    GameObject& object = Recordable(world->Object(), {8});
    // Starting from 0 makes x equal to the number of ticks recorded, so positions below can be
    // read as ticks.
    SetWorldX(object, 0.0f);
    Rewind::RegisterObject(&object);
    RecordMotion(object, 120);
    ASSERT_FLOAT_EQ(WorldX(object), 120.0f);
    // The game time at which recording stopped, kept as the reference for how far the rewind clock
    // goes back.
    const std::int64_t end = Engine::Core::Clock::Data().gameMicros;

    StartRewind();
    for (int i = 0; i < 60; ++i)
        Rewind::WorldStep();
    // 60 steps of 17 ms: 1.02 s, about 61 ticks of motion.
    EXPECT_NEAR(WorldX(object), 59.0f, 1.5f);
    EXPECT_EQ(recorder->Clock().playbackStepMicros, 17'000);
    EXPECT_EQ(recorder->Clock().clockMicros, end - 60 * 17'000) << "the rewind clock went back 1.02 s";

    // The clock is moved from state 3 to 4 before the run is finished, and it ends in state 0. The
    // position resumed from has to lie on the rewound side, below 60.
    recorder->Clock().state = 4;
    recorder->RewindToEnd();
    EXPECT_EQ(recorder->Clock().state, 0);
    const float resumedAt = WorldX(object);
    EXPECT_LT(resumedAt, 60.0f);
    EXPECT_EQ(Engine::Core::Clock::Data().gameMicros, recorder->Clock().clockMicros)
        << "the game goes on from the rewind clock";
    Rewind::HistoryRing& positions = *recorder->Clock().entries[0].Ring(Tracks::Position);
    const std::uint16_t kept = positions.Count();
    EXPECT_LT(kept, 20) << "the keys after the point reached are dropped";

    // Ending a rewind leaves state 0, and this call brings back state 1. The 30 ticks after it are
    // about half a second, time enough for several position keys at one every 7 ticks.
    Rewind::ResumeClock();
    EXPECT_EQ(recorder->Clock().state, 1);
    RecordMotion(object, 30);
    EXPECT_GT(positions.Count(), kept) << "recording goes on from the new present";
}

// 20 s of motion are recorded, but the reserve stops at 9 s, about 540 ticks. The object therefore
// ends near x = 1,200 - 540 = 660 and not back at its start.
TEST_F(RewindPlayback, ARewindEndsWhenTheReserveIsUsedUpEvenWithMoreHistoryKept) {
    world.emplace(0);
    recorder.emplace();
    GameObject& object = Recordable(world->Object(), {8});
    Rewind::RegisterObject(&object);
    RecordMotion(object, 60 * 20);
    ASSERT_EQ(recorder->Clock().reserveMicros, 9'000'000);
    StartRewind();
    const int steps = recorder->RewindToEnd();
    EXPECT_EQ(recorder->Clock().state, 0);
    // 9,000 / 17 is 529 whole steps, or 8,993 ms. One more step uses up the last 7 ms, which makes
    // 530.
    EXPECT_EQ(steps, 9000 / 17 + 1) << "9 s of 17 ms steps and the rest";
    EXPECT_NEAR(WorldX(object), 1200.0f - 540.0f, 12.0f);
}

// The copy is registered after tick 60 and 30 more ticks follow, so its creation lies about 500 ms
// back. 20 steps of 17 ms go back 340 ms and stop short of it; 40 steps go back 680 ms and pass
// it.
TEST_F(RewindPlayback, ACopySpawnedDuringTheRecordedSpanGoesWhenTheRewindPassesItsCreation) {
    world.emplace(1);
    recorder.emplace();
    GameObject& kept = Recordable(world->Object(), {8});
    Rewind::RegisterObject(&kept);
    RecordMotion(kept, 60);
    GameObject& copy = Recordable(world->Object(vur::ziz::ObjectFlags::SpawnedCopy).Enter(), {8});
    // The token is taken while the copy lives. Later checks ask the registry about the token,
    // because the reference must not be used once the copy is gone.
    const std::uint32_t copyToken = Engine::World::Objects::TokenOf(&copy);
    Rewind::RegisterObject(&copy);
    RecordMotion(kept, 30);
    StartRewind();
    for (int i = 0; i < 20; ++i)
        Rewind::WorldStep();
    EXPECT_NE(Engine::World::Objects::LiveFromToken(copyToken), nullptr)
        << "0.34 s back: the copy still lives";
    for (int i = 0; i < 20; ++i)
        Rewind::WorldStep();
    EXPECT_EQ(Engine::World::Objects::LiveFromToken(copyToken), nullptr);
    EXPECT_EQ(recorder->Clock().entries.size(), 1u);
    EXPECT_EQ(recorder->Clock().entries[0].object, &kept);
}

TEST_F(RewindPlayback, AttachmentKeysAttachTheObjectAgainToItsRecordedParent) {
    world.emplace(2);
    recorder.emplace();
    GameObject& parent = world->Object(vur::ziz::ObjectFlags::Hierarchy).At(5, 0, 0).Get();
    GameObject& object =
        Recordable(world->Object(vur::ziz::ObjectFlags::Hierarchy).At(5, 2, 0).Parent(parent), {14});
    // The local matrix has to be worked out before recording. The parent is at (5, 0, 0) and the
    // object at (5, 2, 0), so the local offset is 2 along y, held in row 3, column 1.
    object.UpdateLocalFromWorld();
    ASSERT_EQ(object.localTransform.matrix.m[3][1], 2.0f);
    Rewind::RegisterObject(&object);
    recorder->Record(60);
    // Detaching through the object's own call clears both the pointer and the flag. The next 60
    // ticks then record a second in the detached state.
    object.SetAttachmentState(-1);
    ASSERT_EQ(object.attachParent, nullptr);
    ASSERT_FALSE(object.flagWord & vur::ziz::ObjectFlags::Attached);
    recorder->Record(60);

    StartRewind();
    // 90 steps of 17 ms go back 1.53 s, past the detached second and into the span recorded while
    // attached.
    for (int i = 0; i < 90; ++i)
        Rewind::WorldStep();
    EXPECT_TRUE(object.flagWord & vur::ziz::ObjectFlags::Attached);
    EXPECT_EQ(object.attachParent, &parent);
    EXPECT_EQ(object.localTransform.matrix.m[3][1], 2.0f) << "taken again from its place in the world";
}

// Removal keeps the list dense but not in order: from a, b, c, taking out a puts c in slot 0 and
// leaves b in slot 1. An index or reference to an entry must not be kept across an unregistration.
TEST(RewindRecorder, UnregisteringMovesTheLastEntryIntoTheGapAndFreedObjectsAreDropped) {
    WorldBuilder world;
    RecorderScope recorder;
    GameObject& a = Recordable(world.Object(), {8});
    GameObject& b = Recordable(world.Object(), {9});
    GameObject& c = Recordable(world.Object(), {12});
    for (GameObject* o : {&a, &b, &c})
        Rewind::RegisterObject(o);
    Rewind::UnregisterObject(&a);
    ASSERT_EQ(recorder.Clock().entries.size(), 2u);
    EXPECT_EQ(recorder.Clock().entries[0].object, &c);
    EXPECT_EQ(recorder.Clock().entries[1].object, &b);
    EXPECT_EQ(Rewind::FindEntry(&a), nullptr);

    // An object that leaves the registry without unregistering is never touched again.
    Engine::World::Objects::Unregister(&c);
    // The entry for c is still listed, though the registry no longer knows the object. The ticks
    // have to notice this and drop the entry, which brings b to slot 0.
    recorder.Record(10);
    ASSERT_EQ(recorder.Clock().entries.size(), 1u);
    EXPECT_EQ(recorder.Clock().entries[0].object, &b);
}

TEST(RewindRecorder, FieldOfViewKeysNeedACurrentWorldAndViewZero) {
    // Declared first and therefore destroyed last, after the world and the recorder.
    Karnwick::Testing::TempFolder folder;
    ASSERT_TRUE(Engine::Log::Open());
    WorldBuilder world(1);
    RecorderScope recorder;
    GameObject& camera = Recordable(world.Object(), {5});
    Rewind::RegisterObject(&camera);
    Rewind::HistoryRing& fov = *recorder.Clock().entries[0].Ring(Tracks::FieldOfView);
    world.World().view.fov = 1.25f;
    // The capture is called directly, without a tick, so the single key comes from this call and
    // not from the schedule.
    Rewind::CaptureWorldViewFov(&camera, 0);
    ASSERT_EQ(fov.Count(), 1);
    float stored = 0.0f;
    // Starts at 1 so that the 0 checked below can only come from the record, which holds the view
    // at offset 4 and the field of view at offset 8.
    std::uint32_t view = 1;
    std::memcpy(&view, fov.LastKey()->record + 4, 4);
    std::memcpy(&stored, fov.LastKey()->record + 8, 4);
    EXPECT_EQ(view, 0u);
    EXPECT_EQ(stored, 1.25f);
    EXPECT_THROW(Rewind::CaptureWorldViewFov(&camera, 1), std::out_of_range);

    // Turns the fatal exit into an exception that the test can catch. It must be set before the
    // world is taken away, and null removes it again.
    Rewind::SetFatalExitForTesting([] { throw std::runtime_error("ended"); });
    Engine::World::Session().currentWorld = nullptr;
    EXPECT_THROW(Rewind::CaptureWorldViewFov(&camera, 0), std::runtime_error);
    Rewind::SetFatalExitForTesting(nullptr);
    // The log is closed before its text is read back.
    Engine::Log::Close();
    EXPECT_NE(
        Karnwick::Testing::ReadLog().find("[error] CaptureMovieSyncWorldViewFovNow requires a current world"),
        std::string::npos);
}

TEST(RewindRecorder, ResetHistoryStartsEveryHistoryAgainAndResumeMakesUpForASuspension) {
    WorldBuilder world(2);
    RecorderScope recorder;
    GameObject& object = Recordable(world.Object(), {3, 4, 8, 10});
    Rewind::RegisterObject(&object);
    // Set by hand so that Suspend leaves from state 1, the state that both ways of resuming have
    // to return to.
    recorder.Clock().state = 1;
    recorder.Record(200);
    Rewind::Entry& entry = recorder.Clock().entries[0];
    ASSERT_GT(entry.Ring(Tracks::Position)->Count(), 10);

    Rewind::Suspend();
    EXPECT_EQ(recorder.Clock().state, 6);
    const std::int64_t lastKey = entry.lastKeyTime;
    // Two seconds pass on the game clock without a tick. Resuming moves lastKeyTime on by the same
    // amount; otherwise the next key would count the pause as recorded time.
    Engine::Core::Clock::Data().gameMicros += 2'000'000;
    Rewind::ResumeClock();
    EXPECT_EQ(recorder.Clock().state, 1);
    EXPECT_EQ(entry.lastKeyTime, lastKey + 2'000'000) << "suspended time does not count";

    // Suspended once more, so that ResetHistory has to get out of state 6 by itself.
    Rewind::Suspend();
    Rewind::ResetHistory();
    EXPECT_EQ(recorder.Clock().state, 1) << "resumed first";
    EXPECT_EQ(recorder.Clock().reserveMicros, 0);
    EXPECT_EQ(recorder.Clock().frameIndex, 0u);
    // The rings are back to what registration leaves: three tracks hold a fresh first key, and
    // positions wait for a tick.
    EXPECT_EQ(entry.Ring(Tracks::Position)->Count(), 0);
    for (std::uint32_t first : {Tracks::Animation, Tracks::AnimationState, Tracks::Parent})
        EXPECT_EQ(entry.Ring(first)->Count(), 1) << first;
    EXPECT_EQ(entry.lastKeyTime, Engine::Core::Clock::Data().gameMicros);
}

} // namespace

namespace {

TEST(RewindRecorder, ARestartResetsTheHistoryAndRevertsPersistentState) {
    WorldBuilder world(1);
    RecorderScope recorder;
    // The app state is shared between tests, so the flag is saved here and put back at the end.
    const bool drawn = Engine::Core::App().worldDrawn;
    GameObject& object = Recordable(world.Object(), {8, 10});
    Rewind::RegisterObject(&object);
    recorder.Record(120);
    std::shared_ptr<Engine::World::PersistentState::Record> record;
    Engine::World::PersistentState::Acquire(0x9001, record, 1);
    record->value = 5; // never stored

    // One call does both jobs. The rings return to their first keys, and the record, seen through
    // the pointer the test still holds, drops from 5 back to 0.
    Engine::World::ResetWorldSession();
    Rewind::Entry& entry = recorder.Clock().entries[0];
    EXPECT_EQ(entry.Ring(Tracks::Position)->Count(), 0);
    EXPECT_EQ(entry.Ring(Tracks::Animation)->Count(), 1);
    EXPECT_EQ(record->value, 0u);
    // Empties the shared table, so that later tests do not find this record in it.
    Engine::World::PersistentState::Clear();
    Engine::World::PersistentState::Table() = {};
    Engine::Core::App().worldDrawn = drawn;
}

TEST(RewindRecorder, DynamicsKeysPutTheDynamicsRecordBack) {
    WorldBuilder world(1);
    RecorderScope recorder;
    GameObject& object =
        Recordable(world.Object(vur::ziz::ObjectFlags::Hierarchy | vur::ziz::ObjectFlags::Dynamics), {13});
    ASSERT_NE(object.dynamics, nullptr);
    // The tick below records these values and the test then overwrites them, so what is read back
    // after the restore can only come from the key.
    object.dynamics->recordFlags = 0x30;
    object.dynamics->momentum = {1, 2, 3};
    object.dynamics->inverseMass = 2.5f;
    Rewind::RegisterObject(&object);
    recorder.Record(1);
    Rewind::HistoryRing& ring = *recorder.Clock().entries[0].Ring(Tracks::Dynamics);
    ASSERT_EQ(ring.Count(), 1);
    const Rewind::ValueRecord& key = *ring.LastKey();
    EXPECT_EQ(key.recordLength, 92u);

    object.dynamics->recordFlags = 0;
    object.dynamics->momentum = {};
    object.dynamics->inverseMass = 1.0f;
    // The restore is called directly, with no rewind, on exactly the bytes the key holds.
    Rewind::RestoreDynamicsSnapshot(object, std::span<const std::uint8_t>(key.record, key.recordLength));
    EXPECT_EQ(object.dynamics->recordFlags, 0x30u);
    EXPECT_EQ(object.dynamics->momentum.y, 2.0f);
    EXPECT_EQ(object.dynamics->inverseMass, 2.5f);
    Rewind::RestoreDynamicsSnapshot(object, std::span<const std::uint8_t>(key.record, 20));
    EXPECT_EQ(object.dynamics->inverseMass, 2.5f) << "a short record changes nothing";
}

} // namespace

namespace {

TEST(RewindRecorder, EachGamePlaysBackAtItsOwnSpeed) {
    struct Case {
        const char* name;
        int game;
        float timeScale;       // stored with the frames in the second game
        float timeKeeperScale; // the third game's time keeper; 0: none registered
        float speed;
        std::int64_t movedMicros;
    };
    const Case cases[] = {
        {"first game: always 1", 0, 0.5f, 0.0f, 1.0f, 17'000},
        {"second game: the stored time scale", 1, 0.5f, 0.0f, 0.5f, 8'000},
        {"third game: the time keeper's scale", 2, 0.5f, 2.0f, 2.0f, 33'000},
        {"third game without a time keeper", 2, 0.5f, 0.0f, 1.0f, 17'000},
    };
    for (const Case& c : cases) {
        WorldBuilder world(c.game);
        RecorderScope recorder;
        Engine::Core::App().timeScale = c.timeScale;
        Rewind::RegisterObject(&Recordable(world.Object(), {8}));
        // The time keeper is a registered object like the others, marked by its resource key; its
        // scaleFactor supplies the speed.
        if (c.timeKeeperScale != 0.0f) {
            GameObject& keeper = Recordable(world.Object(), {9});
            keeper.resourceKey = 0x82000238;
            keeper.scaleFactor = c.timeKeeperScale;
            Rewind::RegisterObject(&keeper);
        }
        recorder.Record(120);
        Rewind::RecordFrame();
        const std::int64_t start = recorder.Clock().clockMicros;
        const std::int64_t reserve = recorder.Clock().reserveMicros;
        recorder.Clock().state = 3;
        Rewind::WorldStep();
        EXPECT_EQ(recorder.Clock().playbackScale, c.speed) << c.name;
        EXPECT_EQ(recorder.Clock().playbackStepMicros, c.movedMicros) << c.name;
        // The later games keep the rewind clock and the reserve in unscaled time.
        const std::int64_t counted = c.game == 0 ? c.movedMicros : 17'000;
        // In the second game's row the history moves 8,000 µs while the clock and the reserve each
        // lose 17,000. At double speed it moves 33,000 µs for the same 17,000.
        EXPECT_EQ(recorder.Clock().clockMicros, start - counted) << c.name;
        EXPECT_EQ(recorder.Clock().reserveMicros, reserve - counted) << c.name;
    }
}

} // namespace
