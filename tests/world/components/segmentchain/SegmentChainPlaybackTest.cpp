// The chain state the time-rewind recorder keeps and writes back.
#include "animation/SteppingFixture.h"
#include "animation/channels/ChannelSet.h"
#include "animation/channels/EventKeys.h"
#include "animation/tracks/TrackState.h"
#include "support/ByteWriter.h"
#include "support/SegmentChainKit.h"
#include "support/WorldBuilder.h"
#include "world/components/payloads/RewindPayloads.h"
#include "world/components/segmentchain/SegmentChain.h"

#include <gtest/gtest.h>

namespace {

namespace S = Engine::World::SegmentChain;
using namespace Karnwick::Testing;

// Takes a snapshot, changes the chain and writes the snapshot back, so a field that was not
// restored would show its later value.
TEST(SegmentChainPlayback, WritingBackRestoresTheStateButKeepsReplayAndTrailStorage) {
    WorldBuilder world(2);
    SegmentChainSection section;
    section.entries = SegmentEntries(3);
    SegmentChainKit kit(world, section);
    S::Controller& chain = kit.Chain();
    chain.mode = S::ModeThrow;
    chain.progress = 0.25f;
    chain.state.collisions = 1;
    chain.state.replayed = 1;
    chain.segments[2].held = 1;
    chain.throwEnd = {1.0f, 2.0f, 3.0f};
    // The snapshot is held through a shared void pointer, so its keeper needs to know nothing of
    // the chain's type.
    const std::shared_ptr<void> recorded = S::CapturePlaybackSnapshot(kit.Owner());
    ASSERT_TRUE(recorded);

    chain.mode = S::ModeFree;
    chain.progress = 0.9f;
    // Clearing the whole state drops collisions and replayed, so both have to come back with the
    // snapshot. trailAllocated is set after that because it speaks for storage the chain has at
    // the moment, which an older snapshot must not overrule.
    chain.state = {};
    chain.state.trailAllocated = 1;
    chain.segments[2].held = 0;
    chain.throwEnd = {};
    S::RestorePlaybackSnapshot(kit.Owner(), recorded);
    EXPECT_EQ(chain.mode, S::ModeThrow);
    EXPECT_FLOAT_EQ(chain.progress, 0.25f);
    EXPECT_EQ(chain.state.collisions, 1);
    EXPECT_EQ(chain.state.replayed, 1);       // set in the snapshot
    EXPECT_EQ(chain.state.trailAllocated, 1); // the chain's own
    EXPECT_EQ(chain.segments[2].held, 1);
    EXPECT_FLOAT_EQ(chain.throwEnd.z, 3.0f);
}

TEST(SegmentChainPlayback, ASnapshotOfAnotherSegmentCountChangesNothing) {
    WorldBuilder world(2);
    SegmentChainSection section;
    section.entries = SegmentEntries(3);
    SegmentChainKit kit(world, section);
    S::Controller& chain = kit.Chain();
    // Two segment flags stand against the chain's three. ModePose differs from the chain's rest
    // mode, so a mode copied before the counts are compared would be noticed.
    auto other = std::make_shared<S::PlaybackSnapshot>();
    other->mode = S::ModePose;
    other->segmentFlags.resize(2);
    S::RestorePlaybackSnapshot(kit.Owner(), other);
    EXPECT_EQ(chain.mode, S::ModeRest);
    S::RestorePlaybackSnapshot(kit.Owner(), nullptr);
    EXPECT_EQ(chain.mode, S::ModeRest);
    // An object without a chain yields an empty snapshot, and the restore just above shows that an
    // empty one is accepted and ignored.
    EXPECT_FALSE(S::CapturePlaybackSnapshot(world.Object().Get()));
}

} // namespace

namespace {

// Adds nothing to the stepping fixture; it gives the test a suite name of its own.
class SegmentChainEventKey : public Karnwick::Testing::AnimationSteppingTest {};

TEST_F(SegmentChainEventKey, SubKind19WritesTheRecordedStateBackOnlyWhileRewinding) {
    namespace A = Engine::Animation;
    WorldBuilder world(2);
    SegmentChainSection section;
    section.entries = SegmentEntries(2);
    SegmentChainKit kit(world, section);
    S::Controller& chain = kit.Chain();
    chain.mode = S::ModePose;
    chain.restLength = 0.75f;
    const std::shared_ptr<void> recorded = S::CapturePlaybackSnapshot(kit.Owner());
    chain.mode = S::ModeFree;
    chain.restLength = 2.0f;

    // The key keeps a raw pointer into these bytes, so the vector has to live for as long as the
    // key is applied.
    const std::vector<std::uint8_t> record = ByteWriter().U16(4).U16(19).Take();
    A::ChannelSet set;
    set.channels.resize(1);
    A::Channel& channel = set.channels[0];
    channel.keys.resize(1);
    channel.keyCount = 1;
    channel.flags = 0x0001;
    A::KeyRecord& key = channel.keys[0];
    key.duration = 60;
    key.flags = 0x1000;
    key.record = record.data();
    key.recordLength = record.size();
    // The snapshot goes into the key's slot for segment chains, which is where the event looks for
    // the state to write back.
    key.Snapshot().shared[A::KeyRecord::SegmentChainPart] = recorded;
    A::TrackState& state = State(set);
    MakeCurrent(state, 0);
    // The event finds its chain through the animation context, so the owner has to be set there
    // before the key is applied.
    A::Context().animatedObject = A::Context().currentObject = &kit.Owner();
    kit.Owner().timeScaleOn = 1;

    // The same key is applied twice. Without rewindEvents the chain keeps the free mode; with it
    // the snapshot's mode and its rest length of 0.75 return.
    A::ApplyEventKey(key, state.channelStates[0]);
    EXPECT_EQ(chain.mode, S::ModeFree);
    A::Context().rewindEvents = true;
    A::ApplyEventKey(key, state.channelStates[0]);
    EXPECT_EQ(chain.mode, S::ModePose);
    EXPECT_FLOAT_EQ(chain.restLength, 0.75f);
}

} // namespace
