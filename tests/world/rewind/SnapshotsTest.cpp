// Rewind snapshots: the value records of each kind, the AI kind with its rewind ranges, their copy, and
// AI state going back with a rewind.
#include "world/rewind/ValueRecord.h"

#include "ai/ScriptObjectsFixture.h"
#include "ai/instances/Tracks.h"
#include "animation/channels/RecordingChannelSet.h"
#include "support/RewindFixtures.h"
#include "world/rewind/Rewind.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace {

namespace AI = Engine::AI;
namespace Animation = Engine::Animation;
namespace Rewind = Engine::World::Rewind;
using Karnwick::Testing::Recordable;
using Karnwick::Testing::RecorderScope;
using Karnwick::Testing::VariableSetWriter;
using vur::ziz::GameObject;

// Prepared entries of one kind over the channel of a recording set.
struct PreparedRing {
    // The set is created through a raw pointer and handed to a unique_ptr with its own release
    // type. The entries get their final number before they are prepared, because preparing makes
    // each key point at its entry's bytes; those bytes must not be reallocated afterwards.
    PreparedRing(int layout, int kind, GameObject& object, std::size_t keys = 2) {
        Animation::ChannelSet* made = nullptr;
        Animation::CreateRecordingChannelSet(made, 1, keys, 0, 0);
        set.reset(made);
        entries.resize(keys);
        Rewind::PrepareKindEntries(entries, made->channels[0], layout, kind, object);
    }
    Rewind::ValueRecord& Key(std::size_t i = 0) { return set->channels[0].keys[i]; }
    // Copies the value out of the entry's bytes, so that an offset need not be aligned for T.
    template <class T> T At(std::size_t offset, std::size_t i = 0) {
        T value{};
        std::memcpy(&value, entries[i].bytes.data() + offset, sizeof value);
        return value;
    }

    std::unique_ptr<Animation::ChannelSet, Rewind::ChannelSetRelease> set;
    std::vector<Rewind::SnapshotEntry> entries;
};

class RewindSnapshots : public Karnwick::Testing::ScriptObjectsTest {
protected:
    void SetUp() override {
        ScriptObjectsTest::SetUp();
        // Made after the base class has set up its world, and in TearDown dropped before that
        // world goes.
        recorder.emplace();
    }
    void TearDown() override {
        recorder.reset();
        ScriptObjectsTest::TearDown();
    }
    // Switches the rules for the existing world. Record sizes follow the game index at the moment
    // entries are prepared, so call this before building a PreparedRing.
    void Game(int index) { Engine::Core::App().gameIndex = index; }

    std::optional<RecorderScope> recorder;
};

// Each record starts with two 16-bit values, its size and its kind. Kind 19 is 4 bytes long and so
// has nothing else, while kind 8 grows from 8 bytes in the first game to 12 later and its marker
// moves from offset 4 to 8. Kind 2 is left to the next test, since its size depends on the model.
TEST_F(RewindSnapshots, EachKindIsPreparedWithItsLayoutSizeAndInitialValues) {
    struct Case {
        int game;
        int kind;
        std::uint16_t layout;
        std::size_t size;
        std::size_t markerOffset; // 0: none
        std::uint32_t marker;
    };
    const Case cases[] = {
        {1, 1, 4096, 20, 16, std::bit_cast<std::uint32_t>(-1.0f)},
        {1, 3, 4097, 92, 0, 0},
        {1, 4, 4097, 96, 4, 0xDEADBABE},
        {2, 9, 4097, 96, 4, 0xDEADBABE},
        {1, 5, 4097, 132, 0, 0},
        {1, 7, 4097, 36, 0, 0},
        {0, 8, 4096, 8, 4, 0xFFFFFFFF},
        {1, 8, 4096, 12, 8, 0xFFFFFFFF},
        {0, 16, 4096, 772, 0, 0},
        {2, 16, 4096, 976, 0, 0},
        {1, 17, 4097, 12, 4, 0xDEADBABE},
        {1, 18, 4097, 8, 4, 0x4F5EADBB},
        {2, 19, 4097, 4, 0, 0},
    };
    GameObject& object = Recordable(world->Object(), {8});
    for (const Case& c : cases) {
        Game(c.game);
        PreparedRing ring(Rewind::Layouts::Fixed, c.kind, object);
        // Both entries are checked, since each needs its own header, marker and key pointer.
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(ring.Key(i).flags, c.layout) << c.kind;
            EXPECT_EQ(ring.Key(i).recordLength, c.size) << c.kind << " game " << c.game;
            EXPECT_EQ(ring.Key(i).record, ring.entries[i].bytes.data()) << "the key reads the entry's bytes";
            EXPECT_EQ(ring.At<std::uint16_t>(0, i), c.size);
            EXPECT_EQ(ring.At<std::uint16_t>(2, i), c.kind) << "the appliers read the kind from the header";
            if (c.markerOffset != 0)
                EXPECT_EQ(ring.At<std::uint32_t>(c.markerOffset, i), c.marker) << c.kind;
        }
    }
    Game(1);
    // In this layout the second 16-bit value is not the kind: position records hold 1 there and
    // rotation records 16.
    PreparedRing positions(Rewind::Layouts::TransformKey, 1, object);
    PreparedRing rotations(Rewind::Layouts::TransformKey, 2, object);
    EXPECT_EQ(positions.Key().recordLength, 16u);
    EXPECT_EQ(positions.At<std::uint16_t>(2), 1) << "one position vector";
    EXPECT_EQ(rotations.Key().recordLength, 20u);
    EXPECT_EQ(rotations.At<std::uint16_t>(2), 16) << "a rotation slot";
}

// The recorded block is 40 bytes of resume data, 40 bytes of tracks, then the variable bytes of
// each range in list order. The key's own length is counted separately, from 72.
TEST_F(RewindSnapshots, AiRecordsHoldTheModelsRewindRangesInRangeOrder) {
    AI::Instance& script =
        Script(VariableSetWriter().Int(0xA1, 0).Int(0xA2, 0).Int(0xA3, 0).Int(0xA4, 0).Int(0xA5, 0));
    GameObject& object = Recordable(Scripted(script), {12});
    ASSERT_GE(script.liveVariables.size(), 20u);
    // Each byte holds its offset plus one, so copied bytes show where they came from: range {0, 8}
    // gives 1 to 8 and {16, 4} gives 17 to 20.
    for (std::size_t i = 0; i < script.liveVariables.size(); ++i)
        script.liveVariables[i] = static_cast<std::uint8_t>(i + 1);
    // A reference to the model's own list, so assigning to it changes what later preparations and
    // captures read.
    std::vector<AI::RewindRange>& ranges = script.model->variableSet->rewindRanges;

    ranges = {{0, 8}, {16, 4}};
    PreparedRing ring(Rewind::Layouts::Fixed, 2, object);
    EXPECT_EQ(ring.Key().recordLength, 72u + 12u);
    ASSERT_TRUE(Rewind::CaptureObject(ring.Key(), ring.entries[0], 2, &object, nullptr, 0.0f));
    const std::vector<std::uint8_t>& recorded = ring.Key().Recorded()->bytes;
    ASSERT_EQ(recorded.size(), 80u + 12u);
    EXPECT_EQ(std::memcmp(recorded.data(), script.resume.data(), 40), 0);
    EXPECT_EQ(std::memcmp(recorded.data() + 40, script.tracks.data(), 40), 0);
    EXPECT_EQ((std::vector<std::uint8_t>(recorded.begin() + 80, recorded.end())),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 17, 18, 19, 20}));

    ranges.clear();
    PreparedRing plain(Rewind::Layouts::Fixed, 2, object);
    EXPECT_EQ(plain.Key().recordLength, 72u);
    ASSERT_TRUE(Rewind::CaptureObject(plain.Key(), plain.entries[0], 2, &object, nullptr, 0.0f));
    EXPECT_EQ(plain.Key().Recorded()->bytes.size(), 80u);

    // The second range starts 2 bytes before the end and asks for 4, so it runs 2 bytes over. The
    // capture must throw, although the first range is valid.
    ranges = {{0, 4}, {static_cast<std::uint32_t>(script.liveVariables.size()) - 2, 4}};
    try {
        Rewind::CaptureObject(plain.Key(), plain.entries[0], 2, &object, nullptr, 0.0f);
        FAIL() << "a range past the variables must not be read";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "AI rewind range exceeds instance variables");
    }
    ranges.clear();
}

TEST_F(RewindSnapshots, KindsOfTheLaterGamesCaptureNothingInTheFirst) {
    GameObject& object = Recordable(world->Object(), {5});
    object.scaleFactor = 0.25f;
    for (int game : {0, 1}) {
        Game(game);
        for (int kind : {17, 18}) {
            PreparedRing ring(Rewind::Layouts::Fixed, kind, object);
            EXPECT_EQ(Rewind::CaptureObject(ring.Key(), ring.entries[0], kind, &object, nullptr, 0.0f),
                      game != 0)
                << kind;
        }
    }
    // The loop left the game index at 1, so these captures follow the second game's rules.
    PreparedRing scale(Rewind::Layouts::Fixed, 18, object);
    Rewind::CaptureObject(scale.Key(), scale.entries[0], 18, &object, nullptr, 0.0f);
    EXPECT_EQ(scale.At<float>(4), 0.25f);
    // The same entry is captured again, and the marker has to replace the 0.25 from before.
    object.animation.aiEnabled = 0;
    Rewind::CaptureObject(scale.Key(), scale.entries[0], 18, &object, nullptr, 0.0f);
    EXPECT_EQ(scale.At<std::uint32_t>(4), 0x4F5EADBBu) << "an object without AI leaves its scale alone";
    EXPECT_FALSE(Rewind::CaptureObject(scale.Key(), scale.entries[0], 18, nullptr, nullptr, 0.0f));
    EXPECT_FALSE(Rewind::CaptureObject(scale.Key(), scale.entries[0], 12, &object, nullptr, 0.0f));
}

// The source gets a shared part and a duration by hand, so that the copy has something of each
// sort to carry over.
TEST_F(RewindSnapshots, ACopyHasItsOwnBytesAndSharesTheParts) {
    AI::Instance& script = Script(VariableSetWriter().Int(0xA1, 7));
    GameObject& object = Recordable(Scripted(script), {12});
    PreparedRing ring(Rewind::Layouts::Fixed, 2, object);
    Rewind::CaptureObject(ring.Key(), ring.entries[0], 2, &object, nullptr, 0.0f);
    ring.Key().Snapshot().shared[0] = std::make_shared<int>(5);
    ring.Key().duration = 33;

    Rewind::ValueRecord copy;
    std::vector<std::uint8_t> bytes;
    // The caller supplies the storage: the copy's record points into bytes, which must live as
    // long as the copy and not be resized meanwhile.
    Rewind::CopyValueRecord(copy, bytes, ring.Key());
    EXPECT_EQ(copy.duration, 33);
    EXPECT_EQ(copy.flags, 4097);
    EXPECT_EQ(copy.record, bytes.data());
    EXPECT_EQ(bytes, ring.entries[0].bytes);
    EXPECT_EQ(copy.Part(0), ring.Key().Part(0)) << "shared, not copied";
    ASSERT_NE(copy.Recorded(), nullptr);
    EXPECT_EQ(copy.Recorded()->bytes, ring.Key().Recorded()->bytes);

    // Reuses a filled copy to show that nothing of the old source stays behind.
    Rewind::ValueRecord empty;
    Rewind::CopyValueRecord(copy, bytes, empty);
    EXPECT_EQ(copy.Recorded(), nullptr) << "the AI block goes with a source that has none";
    EXPECT_EQ(copy.record, nullptr);
}

TEST_F(RewindSnapshots, ARewindPutsRecordedAiStateBack) {
    AI::Instance& script = Script(VariableSetWriter().Int(0xA1, 0).Int(0xA2, 0));
    // Only the first four variable bytes, the first integer, are put back by a rewind.
    script.model->variableSet->rewindRanges = {{0, 4}};
    GameObject& object = Recordable(Scripted(script), {12});
    Rewind::RegisterObject(&object);
    recorder->Clock().state = 1;
    // The variable counts the ticks; AI keys are taken with every frame capture (about 0.5 s apart).
    for (int tick = 1; tick <= 180; ++tick) {
        // Set before the tick, so a key taken on tick n holds n. Captures fall on ticks 1, 32, 63,
        // 94, 125 and 156; going back 1.02 s, about 61 ticks, ends near tick 119, before the key
        // of tick 94 is reached.
        SetInt(script, 0, tick);
        recorder->Record(1);
    }
    Rewind::RecordFrame();
    recorder->Clock().state = 3;
    for (int i = 0; i < 60; ++i)
        Rewind::WorldStep();
    // 1.02 s back from tick 180 passes the starts of the keys taken at ticks 156 and 125.
    EXPECT_EQ(IntVar(script, 0), 125);
    script.model->variableSet->rewindRanges.clear();
}

TEST_F(RewindSnapshots, AnObjectKeptForItsAiRunsItAndHearsTheRewind) {
    AI::Instance& script =
        Script(VariableSetWriter().Int(0xA1, 0).Int(0xA2, 0),
               {.tracks = {{0, "var int 0\n op inc"}}, .handlers = {{7, "var int 4\n op inc"}}});
    GameObject& object = Recordable(Scripted(script), {11});
    Rewind::RegisterObject(&object);
    // The first object has no rings, so this second one gives the rewind some recorded history.
    GameObject& moving = Recordable(world->Object(), {8});
    Rewind::RegisterObject(&moving);
    recorder->Record(120);
    Rewind::RecordFrame();
    recorder->Clock().state = 3;
    Engine::Core::Clock::Data().gameFrameDelta = 1.0f / 60.0f;
    for (int i = 0; i < 10; ++i)
        Rewind::WorldStep();
    // Exactly 10 for 10 steps also shows that the 120 recorded ticks ran neither the tracks nor
    // the handler.
    EXPECT_EQ(IntVar(script, 0), 10) << "its tracks ran in every step";
    EXPECT_EQ(IntVar(script, 4), 10) << "event 7 in every step";
    ASSERT_NE(Rewind::FindEntry(&object), nullptr);
}

} // namespace
