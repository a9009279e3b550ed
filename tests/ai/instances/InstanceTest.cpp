// AI instances: full and partial resets, release with the model's last use, and the restore from a
// rewind snapshot with its two errors.
#include "ai/ScriptObjectsFixture.h"

#include "ai/instances/InstanceSnapshot.h"

#include <array>
#include <cstring>
#include <span>
#include <stdexcept>
#include <vector>

namespace {

namespace AI = Engine::AI;
using Karnwick::Testing::VariableSetWriter;

class InstanceTest : public Karnwick::Testing::ScriptObjectsTest {
protected:
    // Two ints with defaults 1 and 2, the second flagged for partial resets, and a track 0.
    AI::Instance& TwoVariables() {
        // The ints lie at offsets 0 and 4; nodes 0 to 2 of the track are the constant 1, the yield
        // and the constant 2.
        return Script(VariableSetWriter().Int(0xA1, 1).Int(0xA2, 2, AI::PartialResetFlag),
                      {.tracks = {{0, "int 1\n op yield\n int 2"}}});
    }
};

// The reset's third argument names the world instance. Without it the reset is full even when
// `all` is false. With it the tracks, timers, listeners and pending event survive, and `all` only
// decides whether unflagged variables return to their defaults too.
TEST_F(InstanceTest, ResetsCopyTheDefaultsAndKeepTheWorldInstancesTracks) {
    const struct {
        const char* name;
        bool world;
        bool all;
        std::int32_t first, second;
        bool tracksKept;
    } cases[] = {
        {"an object's instance", false, false, 1, 2, false},
        {"a partial reset of the world instance", true, false, 9, 2, true},
        {"a full reset of the world instance", true, true, 1, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AI::Instance& instance = TwoVariables();
        AI::Instance& listener = TwoVariables();
        vur::ziz::GameObject& object = Scripted(listener);
        // Both variables leave their defaults, so a partial reset shows as 9 and 2: only the
        // flagged second one is copied back.
        SetInt(instance, 0, 9);
        SetInt(instance, 4, 9);
        // Node 2 is away from the track's start, so a kept resume node can be told from a rewound
        // one.
        AI::Node* const moved = &instance.tracks[0]->nodes[2];
        instance.resume[0] = moved;
        instance.tracks[3] = instance.tracks[0];
        instance.timers[1] = 2.0f;
        instance.pendingEvent11 = 1;
        instance.listeners.push_back(AI::Listener::For(&object, 1, 4));

        AI::ResetInstanceVariables(&instance, c.all, c.world ? &instance : nullptr);
        EXPECT_EQ(IntVar(instance, 0), c.first);
        EXPECT_EQ(IntVar(instance, 4), c.second);
        EXPECT_EQ(instance.resume[0] == moved, c.tracksKept);
        EXPECT_EQ(instance.tracks[3] != nullptr, c.tracksKept) << "track 3 has no code in the variable set";
        EXPECT_EQ(instance.timers[1], c.tracksKept ? 2.0f : 0.0f);
        EXPECT_EQ(instance.pendingEvent11, c.tracksKept ? 1 : 0);
        EXPECT_EQ(instance.listeners.size(), c.tracksKept ? 1u : 0u);
        if (!c.tracksKept) {
            // A full reset rewinds each resume node to its track's first node, and to null where
            // the variable set has no code.
            EXPECT_EQ(instance.resume[0], instance.tracks[0]->nodes.data());
            EXPECT_EQ(instance.resume[3], nullptr);
        }
    }
}

TEST_F(InstanceTest, TheModelGoesWithItsLastInstance) {
    AI::Instance& first = TwoVariables();
    AI::Model* model = first.model;
    AI::Instance& second = Instance(*model);
    model->useCount = 2; // one use per instance
    // The count drops from 2 to 1, so the model has to outlive this release: the second instance
    // still points to it.
    AI::ReleaseInstance(loader, &first);
    EXPECT_TRUE(loader.Owns(model));
    EXPECT_EQ(model->useCount, 1);
    AI::ReleaseInstance(loader, &second);
    EXPECT_FALSE(loader.Owns(model));
    EXPECT_TRUE(loader.Owned<AI::Instance>().empty());
}

TEST_F(InstanceTest, ASnapshotRestoresItsRangesOrLeavesTheInstanceAsItWas) {
    AI::Instance& instance =
        Script(VariableSetWriter().IntArray(0xA1, {1, 2, 3, 4, 5}), {.tracks = {{0, "int 1\n int 2"}}});
    ASSERT_GE(instance.liveVariables.size(), 20u);
    AI::VariableSet& set = *instance.model->variableSet;
    // The ranges cover bytes 0 to 7 and 16 to 19, 12 in total; bytes 8 to 15 are in no range and
    // have to keep their values.
    set.rewindRanges = {{0, 8}, {16, 4}};
    const std::vector<std::uint8_t> before = instance.liveVariables;

    std::vector<std::uint8_t> saved(12);
    // Each saved byte differs from the others, so a byte copied to the wrong offset shows.
    for (std::size_t i = 0; i < saved.size(); ++i)
        saved[i] = static_cast<std::uint8_t>(0xB0 + i);
    AI::InstanceSnapshot snapshot;
    snapshot.tracks[0] = instance.tracks[0];
    snapshot.resume[0] = &instance.tracks[0]->nodes[1];

    const struct {
        const char* name;
        std::vector<AI::RewindRange> ranges;
        std::size_t savedBytes;
        const char* error;
    } failures[] = {
        {"12 saved bytes against 8", {{0, 8}}, 12, "AI rewind snapshot does not match variable ranges"},
        {"a range past the variables",
         {{0, 8}, {16, 4096}},
         12,
         "AI rewind range exceeds instance variables"},
    };
    // The second case also asks for 4104 bytes against 12 saved, yet the error it expects is the
    // one about the range.
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        set.rewindRanges = f.ranges;
        snapshot.saved = std::span<const std::uint8_t>(saved.data(), f.savedBytes);
        try {
            AI::RestoreInstanceSnapshot(&instance, snapshot);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), f.error);
        }
        // A failed restore must not be half done: range {0, 8} fits the variables in both cases
        // and still must not be copied, nor may the resume node move to node 1.
        EXPECT_EQ(instance.liveVariables, before);
        EXPECT_EQ(instance.resume[0], instance.tracks[0]->nodes.data());
    }

    set.rewindRanges = {{0, 8}, {16, 4}};
    snapshot.saved = saved;
    AI::RestoreInstanceSnapshot(&instance, snapshot);
    std::vector<std::uint8_t> expected = before;
    // The saved bytes are packed without gaps: the first 8 go to offset 0, the last 4 to offset
    // 16.
    std::copy(saved.begin(), saved.begin() + 8, expected.begin());
    std::copy(saved.begin() + 8, saved.end(), expected.begin() + 16);
    EXPECT_EQ(instance.liveVariables, expected);
    EXPECT_EQ(instance.resume[0], &instance.tracks[0]->nodes[1]);

    // The recorded form: the resume nodes and track blocks as bytes, then the saved bytes.
    std::vector<std::uint8_t> recorded(sizeof(snapshot.resume) + sizeof(snapshot.tracks));
    // The instance now stands at node 1, so a snapshot that resumes at node 0 shows that the byte
    // form restores the resume node too.
    snapshot.resume[0] = instance.tracks[0]->nodes.data();
    std::memcpy(recorded.data(), snapshot.resume.data(), sizeof(snapshot.resume));
    std::memcpy(recorded.data() + sizeof(snapshot.resume), snapshot.tracks.data(), sizeof(snapshot.tracks));
    // A record cut off at 79 bytes is refused with an exception.
    EXPECT_THROW(AI::RestoreInstanceSnapshot(instance, std::span<const std::uint8_t>(recorded.data(), 79)),
                 std::runtime_error);
    // Saved byte i becomes 0xB1 + i: offset 0 then receives 0xB1, and offset 16 receives saved
    // byte 8, which is 0xB9.
    for (std::uint8_t& b : saved)
        b = static_cast<std::uint8_t>(b + 1);
    recorded.insert(recorded.end(), saved.begin(), saved.end());
    AI::RestoreInstanceSnapshot(instance, recorded);
    EXPECT_EQ(instance.liveVariables[0], 0xB1);
    EXPECT_EQ(instance.liveVariables[16], 0xB9);
    EXPECT_EQ(instance.resume[0], instance.tracks[0]->nodes.data());
}

} // namespace
