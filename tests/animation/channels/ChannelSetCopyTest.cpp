/*
 * Checks that a deep copy of a channel set stands on its own buffers while still sharing what is
 * reference counted. LinkedSet writes a small set as bytes, decodes it and resolves its link,
 * which gives a template with one record reached from two channels. The fixture's Copy makes each
 * copy and remembers it, and TearDown releases those still remembered and compares the size of the
 * loaded-set list with the size taken in SetUp. The tests cover record pointers, shared programs
 * and snapshot parts, and recording or empty sets.
 */
#include "animation/channels/ChannelSetCopy.h"

#include "animation/channels/ChannelSet.h"
#include "animation/channels/ChannelSetDecoder.h"
#include "animation/channels/ValueProgram.h"
#include "support/ChannelSetWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {

using Karnwick::Testing::ChannelSetWriter;
using Karnwick::Testing::Rec;
using namespace Engine::Animation;

constexpr std::uint32_t TransformKey = 0x0080;
constexpr std::uint32_t LinkedKey = 0x0080 | 0x0020;

// Channel 0: two transform keys and a value program; channel 1: a key linked to channel 0's second key and
// one of its own; the set's links resolved, so the linked key's record lies in channel 0's buffer.
std::unique_ptr<ChannelSet> LinkedSet() {
    ChannelSetWriter writer;
    writer.Channel(0x0001)
        .Key(30, TransformKey)
        .Record(Rec().Vectors({{1, 2, 3}}))
        .Key(30, TransformKey)
        .Record(Rec().Vectors({{4, 5, 6}}))
        .Key(30, 0x0040)
        .Program("int 1\n");
    writer.Channel(0x0001)
        .Key(30, LinkedKey)
        .Link(0, 1)
        .Key(30, TransformKey)
        .Record(Rec().Vectors({{7, 8, 9}}));
    std::unique_ptr<ChannelSet> set = DecodeChannelSet(writer.Bytes(), 0x0A000001, 1);
    ResolveLinkedKeys(set.get());
    return set;
}

bool Listed(const ChannelSet* set) {
    const auto& sets = LoadedChannelSets();
    return std::any_of(sets.begin(), sets.end(), [set](const auto& owned) { return owned.get() == set; });
}

// The result means something only if the record lies in this channel's buffer, so for a linked key
// pass the channel that holds the record, not the one that holds the key.
std::ptrdiff_t OffsetIn(const Channel& channel, const std::uint8_t* record) {
    return record - channel.values.data();
}

// Every copy made is released at the end, so the loaded-set list is as it was.
class ChannelSetCopyTest : public ::testing::Test {
protected:
    void SetUp() override { listed = LoadedChannelSets().size(); }
    void TearDown() override {
        for (ChannelSet* copy : copies)
            ReleaseChannelSet(copy);
        EXPECT_EQ(LoadedChannelSets().size(), listed);
    }
    // The returned reference is to the set itself, not to the vector's element, so it stays valid
    // when a later Copy makes the vector grow.
    ChannelSet& Copy(const ChannelSet& from) { return *copies.emplace_back(DeepCopyChannelSet(from)); }

    // Plain pointers that own nothing. A test that releases a copy itself must also take it out of
    // here, or TearDown releases it a second time.
    std::vector<ChannelSet*> copies;
    std::size_t listed = 0;
};

TEST_F(ChannelSetCopyTest, RecordsPointIntoTheCopysOwnBuffersAtTheSameOffsets) {
    const std::unique_ptr<ChannelSet> from = LinkedSet();
    ChannelSet& a = Copy(*from);
    ChannelSet& b = Copy(*from);
    ASSERT_EQ(from->channels[1].keys[0].record, from->channels[0].keys[1].record) << "the link is resolved";

    struct Case {
        std::size_t channel, key, buffer; // the key and the channel whose buffer holds its record
    };
    // The entry {1, 0, 0} is the linked key: it sits in channel 1, but its offset is measured in
    // channel 0's buffer. Channel 0's key 2 is left out because it has a program and no record.
    const Case cases[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 1}};
    for (ChannelSet* copy : {&a, &b}) {
        EXPECT_TRUE(Listed(copy));
        EXPECT_EQ(copy->referenceCount, 1u);
        EXPECT_EQ(copy->loader, nullptr);
        EXPECT_EQ(copy->flags, from->flags);
        // Fatal on a mismatch, because the cases below index channels 0 and 1.
        ASSERT_EQ(copy->channels.size(), 2u);
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "channel " << c.channel << " key " << c.key);
            const KeyRecord& original = from->channels[c.channel].keys[c.key];
            const KeyRecord& key = copy->channels[c.channel].keys[c.key];
            EXPECT_EQ(key.duration, original.duration);
            EXPECT_EQ(key.flags, original.flags);
            EXPECT_EQ(key.recordLength, original.recordLength);
            // A record pointer still aimed at the template's buffer would be off by the distance
            // between the two buffers.
            EXPECT_EQ(OffsetIn(copy->channels[c.buffer], key.record),
                      OffsetIn(from->channels[c.buffer], original.record));
        }
        EXPECT_EQ(copy->channels[0].values, from->channels[0].values);
        EXPECT_NE(copy->channels[0].values.data(), from->channels[0].values.data());
        EXPECT_EQ(copy->channels[0].keys[2].record, nullptr) << "a program key has no record";
    }
    EXPECT_NE(a.channels[1].values.data(), b.channels[1].values.data());

    // Writing one copy's buffer changes neither the template nor the other copy.
    a.channels[0].values.assign(a.channels[0].values.size(), 0xEE);
    EXPECT_EQ(b.channels[0].values, from->channels[0].values);
}

TEST_F(ChannelSetCopyTest, SharedPartsGainAUseAndSnapshotPartsAreTheKeysOwn) {
    const std::unique_ptr<ChannelSet> from = LinkedSet();
    KeyRecord& marked = from->channels[1].keys[1];
    auto part = std::make_shared<int>(5);
    marked.Snapshot().shared[KeyRecord::ChannelStatesPart] = part;
    marked.Snapshot().recordedValue.emplace().bytes = {1, 2, 3};
    // An event record that carries a sub-kind instead of an address is kept as it is.
    const auto* subKind = reinterpret_cast<const std::uint8_t*>(std::uintptr_t{0x00100001});
    // This value lies in no channel's buffer, so shifting it like a real record pointer would
    // change it. The test only compares it and never reads through it.
    from->channels[0].keys[0].record = subKind;
    // A reference to the template's own pointer, so it adds nothing to the use count measured
    // below.
    const std::shared_ptr<ValueKeys::Program>& program = from->channels[0].keys[2].program;
    ASSERT_TRUE(program);
    const long programUses = program.use_count();

    ChannelSet& copy = Copy(*from);
    EXPECT_EQ(copy.channels[0].keys[2].program, program);
    EXPECT_EQ(program.use_count(), programUses + 1);
    EXPECT_EQ(copy.channels[0].keys[0].record, subKind);
    const KeyRecord& key = copy.channels[1].keys[1];
    ASSERT_TRUE(key.snapshot);
    EXPECT_NE(key.snapshot.get(), marked.snapshot.get());
    EXPECT_EQ(key.Part(KeyRecord::ChannelStatesPart), part);
    // The three uses are the local variable, the template's snapshot and the copy's snapshot;
    // releasing the copy brings the count back to 2.
    EXPECT_EQ(part.use_count(), 3);
    ASSERT_TRUE(key.Recorded());
    EXPECT_EQ(key.Recorded()->bytes, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_FALSE(copy.channels[1].keys[0].snapshot) << "keys without parts get none";

    // Releasing the copy gives back its uses and leaves the template's parts alone.
    ReleaseChannelSet(copies.back());
    // Keeps TearDown from releasing this copy again. The references copy and key must not be used
    // from here on.
    copies.pop_back();
    EXPECT_EQ(program.use_count(), programUses);
    EXPECT_EQ(part.use_count(), 2);
    ASSERT_TRUE(marked.Recorded());
    EXPECT_EQ(marked.Recorded()->bytes.size(), 3u);
}

TEST_F(ChannelSetCopyTest, ARecordingSetCopiesAsAPlainSetAndAnEmptySetAsAnEmptyOne) {
    ChannelSet recording;
    recording.recording = true;
    recording.channels.emplace_back().keys.emplace_back(10, 0);
    ChannelSet& copy = Copy(recording);
    EXPECT_FALSE(copy.recording);
    ASSERT_EQ(copy.channels.size(), 1u);
    EXPECT_EQ(copy.channels[0].keys.size(), 1u);
    // The temporary template lives until the end of this statement, long enough for both the copy
    // and the check.
    EXPECT_TRUE(Copy(ChannelSet{}).channels.empty());
}

} // namespace
