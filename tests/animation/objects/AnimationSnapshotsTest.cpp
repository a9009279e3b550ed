/*
 * These tests check how an object's animation is captured for rewinding, in two forms: a shared
 * snapshot of its channel states, and a start-animation record written into a byte buffer. Each
 * form is captured once through CaptureObject, with kind 0 or 1, and then again by calling the
 * animation function directly, which brings out reuse and the refused inputs.
 */
#include "animation/objects/AnimationSnapshots.h"
#include "animation/channels/ChannelStateSnapshot.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/tracks/TrackState.h"
#include "support/AnimatedObjectKit.h"
#include "world/rewind/ValueRecord.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Engine::Animation;
using Karnwick::Testing::AnimatedObjectKit;
using Karnwick::Testing::BoneHolding;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;
using Snapshot = vur::anim::AnimationChannelStateSnapshot;

// Copying the bytes allows a read at any offset, whatever the alignment. The caller must keep
// offset plus the size of T within the buffer, and T must be trivially copyable.
template <class T> T ReadAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

TEST(AnimationSnapshots, ChannelStatesAreKeptInASnapshotReusedWhileTheCountHolds) {
    WorldBuilder world;
    AnimatedObjectKit kit(world);
    // Kind 0 reads the animation values record, not the single animation's track state.
    GameObject& object = kit.Object(vur::ziz::ObjectFlags::AnimationValues);
    kit.UseSingleAnimation(object, kit.Channels(BoneHolding({0, 0, 0}, {2, 0, 0})));
    kit.SetUp(object);
    Engine::Animation::ChannelSet& values = kit.Channels(BoneHolding({0, 0, 0}, {1, 0, 0}));
    ++values.referenceCount;
    object.animationValues = Engine::Animation::CreateTrackStateForSet(&values);
    TrackState& state = *object.animationValues;
    ASSERT_EQ(state.channelStates.size(), 3u);
    // A decoy: if the capture read the single animation's state by mistake, the key index would
    // come out as 9 and not 4.
    object.animation.trackState->channelStates[2].keyIndex = 9;
    // 0.75 is exact in binary, so the snapshot's float can be compared without a tolerance.
    state.channelStates[2].time = 0.75;
    state.channelStates[2].keyIndex = 4;
    state.channelStates[2].flags = 0x5;

    Engine::World::Rewind::ValueRecord record;
    Engine::World::Rewind::SnapshotEntry entry;
    ASSERT_TRUE(Engine::World::Rewind::CaptureObject(record, entry, 0, &object, nullptr, 0.0f));
    const std::shared_ptr<void>& part = record.Part(KeyRecord::ChannelStatesPart);
    const auto* snapshot = static_cast<const Snapshot*>(part.get());
    ASSERT_NE(snapshot, nullptr);
    ASSERT_EQ(snapshot->entries.size(), 3u);
    EXPECT_EQ(snapshot->entries[2].time, 0.75f);
    EXPECT_EQ(snapshot->entries[2].keyIndex, 4);
    EXPECT_EQ(snapshot->entries[2].flags, 0x5);

    state.channelStates[2].keyIndex = 6;
    // A second owner of the same snapshot. Reuse overwrites it in place, so the record's part
    // changes too. The record also keeps the old snapshot alive, so the one made for two channels
    // cannot land at the same address and pass for it.
    std::shared_ptr<void> slot = part;
    ASSERT_TRUE(CaptureChannelStates(&state, slot));
    EXPECT_EQ(slot.get(), snapshot) << "the same count reuses the snapshot";
    EXPECT_EQ(snapshot->entries[2].keyIndex, 6);
    state.channelStates.pop_back();
    ASSERT_TRUE(CaptureChannelStates(&state, slot));
    EXPECT_NE(slot.get(), snapshot);
    EXPECT_EQ(static_cast<const Snapshot*>(slot.get())->entries.size(), 2u);

    // With no channels, or no state at all, there is nothing to keep and the capture reports
    // false.
    state.channelStates.clear();
    EXPECT_FALSE(CaptureChannelStates(&state, slot));
    EXPECT_FALSE(CaptureChannelStates(nullptr, slot));
}

TEST(AnimationSnapshots, TheStartAnimationRecordHoldsThePlayback) {
    WorldBuilder world;
    AnimatedObjectKit kit(world);
    GameObject& object = kit.Object();
    ObjectAnimationState& play = object.animation.playback;
    play.currentAnimation = 7;
    play.queuedAnimation = 3;
    play.transition = 0x00420009;
    play.mainLayer.rate = 45.0f;
    Engine::World::Rewind::ValueRecord record;
    Engine::World::Rewind::SnapshotEntry entry;
    // The filler makes untouched bytes visible. The last field, a four-byte float at offset 16,
    // ends exactly at byte 20, so this is the smallest buffer that will do.
    entry.bytes.assign(20, 0xEE);
    ASSERT_TRUE(Engine::World::Rewind::CaptureObject(record, entry, 1, &object, nullptr, 0.0f));
    EXPECT_EQ(ReadAt<std::uint32_t>(entry.bytes, 4), 7u);
    EXPECT_EQ(ReadAt<std::uint16_t>(entry.bytes, 8), 3u);
    EXPECT_EQ(ReadAt<std::uint32_t>(entry.bytes, 12), 0x00420009u);
    EXPECT_EQ(ReadAt<float>(entry.bytes, 16), 45.0f);
    EXPECT_EQ(entry.bytes[0], 0xEE) << "the header stays";

    // The 16-bit mark for no animation has to be widened to 0xFFFFFFFF in the record's 32-bit
    // field; plain zero extension would give 0x0000FFFF.
    play.currentAnimation = 0xFFFF;
    ASSERT_TRUE(WriteStartAnimationRecord(object, entry.bytes));
    EXPECT_EQ(ReadAt<std::uint32_t>(entry.bytes, 4), 0xFFFFFFFFu) << "no animation playing";
    // One byte too short for the rate. The write must be refused as a whole, leaving no earlier
    // field half done, which the comparison with zeros shows.
    std::vector<std::uint8_t> shorter(19, 0);
    EXPECT_FALSE(WriteStartAnimationRecord(object, shorter));
    EXPECT_EQ(shorter, std::vector<std::uint8_t>(19, 0));
}

} // namespace
