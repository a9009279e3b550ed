/*
 * Applies event keys (field of view, time scale, attachment) to a small world and checks the
 * changes on its view and objects. Records are written by hand, and Events turns them into a
 * one-channel set bound to a current track state with the test object as its target. Some tests
 * call ApplyEventKey directly, while others go through StepChannel or StepTrackState to check
 * one-shot behaviour and the restoring of the context. Event records hold real object addresses,
 * so they make sense just while those objects exist.
 */
#include "animation/channels/EventKeys.h"
#include "animation/SteppingFixture.h"
#include "animation/channels/ChannelSet.h"
#include "animation/channels/ChannelStepping.h"
#include "animation/tracks/TrackState.h"
#include "core/AppState.h"
#include "support/ByteWriter.h"
#include "support/WorldBuilder.h"
#include "world/containers/WorldSession.h"

#include <gtest/gtest.h>

#include <bit>
#include <stdexcept>

namespace {

using namespace Engine::Animation;
using Karnwick::Testing::ByteWriter;
using Karnwick::Testing::WorldBuilder;

constexpr std::uint16_t EventKind = 0x1000;

// Event records as the time-rewind recorder writes them: u16 size, u16 sub-kind, then the fields.
std::vector<std::uint8_t> FovRecord(std::uint32_t view, float fov) {
    return ByteWriter().U16(12).U16(17).U32(view).F32(fov).Take();
}
std::vector<std::uint8_t> TimeScaleRecord(std::uint32_t bits) {
    return ByteWriter().U16(8).U16(18).U32(bits).Take();
}
// The size is 2 + 2 + 8 + 4 + 64 + 4 = 84 bytes. The matrix is written row by row, so x, the
// thirteenth float, lands in m[3][0], which the attach test reads back.
std::vector<std::uint8_t> AttachRecord(const void* parent, float x) {
    ByteWriter record;
    record.U16(84).U16(9).U64(reinterpret_cast<std::uintptr_t>(parent)).U32(0);
    const float rows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, 0, 1};
    for (float v : rows)
        record.F32(v);
    return record.U32(0x2 | 0x4).Take(); // translation and rotation
}

class EventKeysTest : public Karnwick::Testing::AnimationSteppingTest {
protected:
    // One channel of event keys over these records, each lasting `duration` frames; the state is current.
    ChannelState& Events(std::vector<std::vector<std::uint8_t>> eventRecords, std::uint16_t duration = 60,
                         std::uint16_t keyFlags = 0) {
        // The keys below hold raw pointers into these byte vectors, so the vectors must live in
        // the fixture. A further call replaces them, and keys from the earlier call must no longer
        // be used.
        records = std::move(eventRecords);
        set.channels.resize(1);
        Channel& channel = set.channels[0];
        channel.keys.resize(records.size());
        channel.keyCount = static_cast<std::uint16_t>(records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            channel.keys[i].duration = duration;
            channel.keys[i].flags = EventKind | keyFlags;
            channel.keys[i].record = records[i].data();
            channel.keys[i].recordLength = records[i].size();
        }
        TrackState& state = State(set);
        channel.flags = 0x0001;
        MakeCurrent(state, 0);
        Context().animatedObject = Context().currentObject = object;
        return state.channelStates[0];
    }
    KeyRecord& KeyNo(std::size_t i) { return set.channels[0].keys[i]; }

    // Must stay declared before object, whose initialiser creates the test object in this world.
    WorldBuilder world{1};
    vur::ziz::GameObject* object = &world.Object().Enter().Get();
    ChannelSet set;
    std::vector<std::vector<std::uint8_t>> records;
};

// A key lasts 60 frames, or 1 s, so time 0.5 is halfway: 70 + 0.05 × 0.5 = 70.025. With a gap of
// 20 degrees no blending takes place, and the key's own 70 holds until the next one.
TEST_F(EventKeysTest, FieldOfViewBlendsTowardTheNextKeyOnlyWhenTheyAreClose) {
    const struct {
        float from, to;
        double time;
        float expected;
    } cases[] = {
        {70.0f, 70.05f, 0.5, 70.025f},
        {70.0f, 90.0f, 0.5, 70.0f},
        {70.0f, 70.05f, 0.0, 70.0f},
    };
    for (const auto& c : cases) {
        ChannelState& state = Events({FovRecord(0, c.from), FovRecord(0, c.to)});
        state.time = c.time;
        ApplyEventKey(KeyNo(0), state);
        EXPECT_FLOAT_EQ(world.World().view.fov, c.expected) << c.from << " " << c.to;
    }
    world.World().view.fov = 1.0f;
    // This view value makes the key do nothing, so the 1.0 set beforehand survives. View 1 in the
    // next test is an error instead.
    ChannelState& skipped = Events({FovRecord(0xDEADBABE, 50.0f)});
    ApplyEventKey(KeyNo(0), skipped);
    EXPECT_EQ(world.World().view.fov, 1.0f);
}

TEST_F(EventKeysTest, AFieldOfViewKeyForAnotherViewFailsAndSteppingPutsItsContextBack) {
    Events({FovRecord(1, 50.0f)});
    TrackState* stepped = Context().trackState;
    // Events has just made this state current. Emptying the context first makes a missed restore
    // visible, since the values from before the call now differ from those used during it.
    Context().channel = nullptr;
    Context().trackState = nullptr;
    step = 0.0f;
    // The exception leaves through the stepping code, which must still put the context back and
    // bring its count of running steps to 0.
    EXPECT_THROW(StepTrackState(stepped, nullptr), std::out_of_range);
    EXPECT_EQ(Context().channel, nullptr);
    EXPECT_EQ(Context().trackState, nullptr);
    EXPECT_EQ(SteppingCount(), 0);
}

TEST_F(EventKeysTest, TimeScaleKeyActsOnceOnAZeroStepWhenOneShot) {
    const struct {
        std::uint32_t bits;
        std::uint16_t keyFlags;
        float first, second;
    } cases[] = {
        {std::bit_cast<std::uint32_t>(1.5f), KeyFlags::OneShot, 1.5f, 1.0f},
        {std::bit_cast<std::uint32_t>(1.5f), 0, 1.5f, 1.5f},
        {0x4F5EADBB, 0, 1.0f, 1.0f}, // no change
    };
    for (const auto& c : cases) {
        ChannelState& state = Events({TimeScaleRecord(c.bits)}, 60, c.keyFlags);
        step = 0.0f;
        object->scaleFactor = 1.0f;
        StepChannel(set.channels[0], state, true, nullptr);
        EXPECT_EQ(object->scaleFactor, c.first) << c.bits;
        EXPECT_EQ(state.keyIndex, 0);
        object->scaleFactor = 1.0f;
        StepChannel(set.channels[0], state, true, nullptr);
        EXPECT_EQ(object->scaleFactor, c.second) << c.bits;
    }
}

TEST_F(EventKeysTest, AttachKeyFollowsOnlyALiveRegisteredParent) {
    vur::ziz::GameObject& parent = world.Object().Enter().Get();
    ChannelState& state = Events({AttachRecord(&parent, 4.0f)});
    ApplyEventKey(KeyNo(0), state);
    EXPECT_NE(object->flagWord & vur::ziz::ObjectFlags::Attached, 0u);
    EXPECT_EQ(object->attachParent, &parent);
    EXPECT_EQ(object->localTransform.matrix.m[3][0], 4.0f);

    // A parent pointer that names no registered object detaches instead of following it.
    vur::ziz::GameObject stray;
    ChannelState& strayState = Events({AttachRecord(&stray, 9.0f)});
    ApplyEventKey(KeyNo(0), strayState);
    EXPECT_EQ(object->flagWord & vur::ziz::ObjectFlags::Attached, 0u);
    EXPECT_EQ(object->attachParent, nullptr);
}

TEST_F(EventKeysTest, TimeKeeperNeedsTheThirdGameAndItsLoader) {
    EXPECT_FALSE(IsTimeKeeperObject(object));
    // Indexes count from 0, so 2 is the third game. That alone does not make an ordinary object a
    // time keeper.
    Engine::Core::App().gameIndex = 2;
    EXPECT_FALSE(IsTimeKeeperObject(object));
    EXPECT_FALSE(IsTimeKeeperObject(nullptr));
}

} // namespace
