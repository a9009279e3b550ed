/*
 * Checks animation sets from raw bytes up to use. Hand-written payloads go straight into the
 * decoders, where field values and the wording of truncation errors are compared. The loading
 * fixture then writes the same kind of payloads to an archive and resolves keys through the
 * request queue, so the sets arrive with pointers in place of keys. Those tests must acquire and
 * release what they load, because teardown compares the registries with the sizes seen before the
 * first load. The last tests drive slot tables built from local sets, without archive or loader.
 */
#include "animation/sets/AnimationSet.h"
#include "animation/channels/ChannelSet.h"
#include "animation/sets/AnimationSetLoader.h"
#include "archive/BigFile.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"
#include "support/AnimationSetWriter.h"
#include "support/ResourceState.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace Engine::Animation;
using Karnwick::Testing::AnimationArchive;
using Karnwick::Testing::AnimationSetWriter;
using Karnwick::Testing::PartBindingWriter;
using Karnwick::Testing::TimedChannels;

// Tests also use keys counted up from these, SetKey + 1 for the short set and DemoKey + 3 and + 4
// for the fixture's sets, so a new constant must not land on those values.
constexpr std::uint32_t SetKey = 0x0C000001;
constexpr std::uint32_t WalkKey = 0x0B000001;
constexpr std::uint32_t RunKey = 0x0B000002;
constexpr std::uint32_t BindingKey = 0x0D000001;
constexpr std::uint32_t DemoKey = 0x0E000001;

// Turns the outcome of a decode into a string, so that success and failure fit one comparison.
// Only std::runtime_error is caught; an exception of another type leaves the helper and fails the
// calling test.
std::string DecodeError(const std::vector<std::uint8_t>& bytes) {
    try {
        DecodeAnimationSet(bytes, SetKey);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

TEST(AnimationSetDecoding, EntriesKeepTheirFieldsAndTheirTablesInEntryOrder) {
    // The writer's argument comes back as the loop target, 1 here.
    AnimationSetWriter writer(1);
    writer.Entry().Slot(0, WalkKey).Slot(7, RunKey).Rate(30).Repeats(0).Flags(0x35).Values(9, 0x1234);
    writer.Entry().Slot(0, RunKey).Binding(BindingKey).Repeats(3).Id(0xFFFD, 0x4E).Id(0xFFFE, 0x0E, -5, 7);
    const DecodedAnimationSet decoded = DecodeAnimationSet(writer.Bytes(), SetKey);
    const AnimationSet& set = *decoded.set;
    EXPECT_EQ(set.loopTarget, 1);
    ASSERT_EQ(set.entries.size(), 2u);
    const AnimationSetEntry& first = set.entries[0];
    EXPECT_EQ(first.repeatCount, 1) << "a repeat byte of 0 plays once";
    EXPECT_FLOAT_EQ(first.rate, 30.0f);
    EXPECT_EQ(first.flagByte, 0x35);
    EXPECT_EQ(first.byteValue, 9);
    EXPECT_EQ(first.wordValue, 0x1234);
    EXPECT_TRUE(first.idTable.empty());
    EXPECT_EQ(decoded.keys[0].channelSets[0], WalkKey);
    EXPECT_EQ(decoded.keys[0].channelSets[7], RunKey);
    // An entry written without a binding decodes to a key with all bits set, which stands for no
    // key. Reading it as 0 would make it look like a real key.
    EXPECT_EQ(decoded.keys[0].partBinding, 0xFFFFFFFFu);
    const AnimationSetEntry& second = set.entries[1];
    EXPECT_EQ(second.repeatCount, 3);
    EXPECT_EQ(decoded.keys[1].partBinding, BindingKey);
    ASSERT_EQ(second.idTable.size(), 2u);
    // The second item is checked because it is only right if the first one was stepped over by its
    // full size. Its value of -5 also shows that the field is read as signed.
    EXPECT_EQ(second.idTable[1].id, 0xFFFEu);
    EXPECT_EQ(second.idTable[1].code, 0x0E);
    EXPECT_EQ(second.idTable[1].value, -5);
    EXPECT_EQ(second.idTable[1].byteValue, 7);
    EXPECT_TRUE(DecodeAnimationSet({}, SetKey).set->entries.empty()) << "an empty resource has no entries";
}

// The reported offset is where the failing read begins, not where the bytes run out. Two entries
// take 100 bytes, so 60 bytes hold the first one completely, yet the error names byte 2: the
// entries are checked as one block. Table items begin 8 bytes after that block, at 2 + 100 + 8 =
// 110 for two entries and at 2 + 50 + 8 = 60 for one.
TEST(AnimationSetDecoding, ShortResourcesAreRefusedWithTheirKeyAndOffset) {
    AnimationSetWriter twoEntries;
    twoEntries.Entry();
    twoEntries.Entry().Id(0xFFFE, 1);
    const std::vector<std::uint8_t> whole = twoEntries.Bytes(); // 2 + 100 + 8 + 4 + 4
    AnimationSetWriter longTable;
    // The count claims 1000 items where one was written, so the decoder has to compare the count
    // with the bytes left.
    longTable.Entry().Id(0xFFFE, 1).TableCount(1000);
    // 117 of 118 bytes: the last 8 are short by one, and the error names their start at 110.
    const std::vector<std::uint8_t> cut(whole.begin(), whole.end() - 1);
    const struct {
        std::vector<std::uint8_t> bytes;
        const char* error;
    } cases[] = {
        {{2}, "Animation set 0x0C000001 at byte 1: truncated payload"},
        {std::vector<std::uint8_t>(whole.begin(), whole.begin() + 60),
         "Animation set 0x0C000001 at byte 2: truncated payload"},
        {std::vector<std::uint8_t>(whole.begin(), whole.begin() + 106),
         "Animation set 0x0C000001 at byte 106: truncated payload"},
        {cut, "Animation set 0x0C000001 at byte 110: truncated payload"},
        {longTable.Bytes(), "Animation set 0x0C000001 at byte 60: truncated payload"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(DecodeError(cases[i].bytes), cases[i].error) << i;
    EXPECT_EQ(DecodeError(whole), "no error");
}

TEST(PartBindingDecoding, KeepsTheFirst64RecordsAndPassesOverBonesOutsideTheMaps) {
    PartBindingWriter writer;
    // Records 64 to 69 name bones 0 to 5 again with the values 65 to 70. If they were read,
    // mapA[0] would become 65 instead of staying 1.
    for (std::uint8_t i = 0; i < 70; ++i)
        writer.Record(static_cast<std::uint8_t>(i < 64 ? i : i - 64), static_cast<std::uint8_t>(i + 1), 0xA0);
    const std::unique_ptr<ChannelByteMap> map = DecodeChannelByteMap(writer.Bytes(), BindingKey);
    EXPECT_EQ(map->pairCount, 64);
    EXPECT_EQ(map->mapA[0], 1) << "records past the 64th do not overwrite";
    EXPECT_EQ(map->mapA[63], 64);
    EXPECT_EQ(map->mapB[5], 0xA0);

    PartBindingWriter outside;
    // Bones 64 and 200 lie past the 64 places of the maps. Their records still count as pairs,
    // giving 3, but write nothing, so bone 2 is the one place filled and the other 63 keep 0xFF.
    outside.Record(64, 1, 2).Record(200, 3, 4).Record(2, 5, 6);
    const std::unique_ptr<ChannelByteMap> kept = DecodeChannelByteMap(outside.Bytes(), BindingKey);
    EXPECT_EQ(kept->pairCount, 3);
    EXPECT_EQ(kept->mapA[2], 5);
    EXPECT_EQ(std::count(kept->mapA.begin(), kept->mapA.end(), 0xFF), 63);

    std::vector<std::uint8_t> cut = outside.Bytes();
    // One leading byte and two records of three bytes end at 7, where the third record starts and
    // is now a byte short.
    cut.pop_back();
    try {
        DecodeChannelByteMap(cut, BindingKey);
        // Reached only if the decoder accepts the short payload; without it the test would pass
        // when nothing is thrown.
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Part binding 0x0D000001 at byte 7: truncated payload");
    }
}

// Sets read through the request queue from an archive, with the channel sets and part bindings they name.
class AnimationSetLoading : public ::testing::Test {
protected:
    // Builds the archive, opens it and gives it to a new loader. A fatal failure in here skips the
    // test body but still runs TearDown, which copes with an empty loader and zero counts.
    void SetUp() override {
        Karnwick::Testing::ResetResourceState(1);
        AnimationSetWriter set(0);
        set.Entry().Slot(0, WalkKey).Slot(1, RunKey).Binding(BindingKey).Id(0xFFFE, 0x0E);
        // RunKey appears in both entries, so sharing and double counting can be checked. The key
        // with all bits set in slot 2 must load as a null pointer.
        set.Entry().Slot(0, RunKey).Slot(2, 0xFFFFFFFF);
        AnimationSetWriter shortSet;
        shortSet.Entry();
        // Claims two entries where one was written, which makes this set fail when it is decoded.
        shortSet.EntryCount(2);
        PartBindingWriter binding;
        binding.Record(0, 1, 2);
        AnimationArchive archive;
        archive.Channels(WalkKey, TimedChannels({30}))
            .Channels(RunKey, TimedChannels({20, 20}))
            .Set(SetKey, set)
            .Set(SetKey + 1, shortSet)
            .Binding(BindingKey, binding)
            .Resources(Karnwick::Testing::SlottedObjectAnimations(DemoKey));
        archive.Write(folder / "anim.bf");
        std::string error;
        ASSERT_TRUE(big.Open(folder / "anim.bf", error)) << error;
        loader = std::make_unique<Engine::Resource::GameResourceLoader>(&big);
        // Taken before anything is loaded. Comparing with these sizes keeps the checks right even
        // if the registries were not empty at the start.
        sets = LoadedAnimationSets().size();
        maps = LoadedChannelByteMaps().size();
        channelSets = LoadedChannelSets().size();
    }
    // The registries are compared while the loader is still alive, so a set that a test forgot to
    // release shows up here and is not hidden by the loader's destruction.
    void TearDown() override {
        EXPECT_EQ(LoadedAnimationSets().size(), sets);
        EXPECT_EQ(LoadedChannelByteMaps().size(), maps);
        EXPECT_EQ(LoadedChannelSets().size(), channelSets);
        loader.reset();
        Karnwick::Testing::ResetResourceState();
    }
    // The queue holds the address of a local pointer, so the request has to be resolved before
    // this returns. The set comes back with a reference count of zero: loading takes no reference,
    // and the caller has to acquire it. A decoding error passes through as an exception.
    AnimationSet* Load(std::uint32_t key) {
        AnimationSet* set = nullptr;
        Engine::Resource::Requests::Enqueue(key, &set, LoadAnimationSet);
        Engine::Resource::Requests::Resolve(*loader);
        return set;
    }

    // Members are destroyed in reverse order: the loader before the archive it was given, and the
    // archive before the folder its file lies in.
    Karnwick::Testing::TempFolder folder;
    vur::Archive::BigFile big;
    std::unique_ptr<Engine::Resource::GameResourceLoader> loader;
    std::size_t sets = 0, maps = 0, channelSets = 0;
};

TEST_F(AnimationSetLoading, SetsHoldTheirChannelSetsAndBindingsUntilTheirLastRelease) {
    AnimationSet* set = Load(SetKey);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->loader, loader.get());
    ASSERT_EQ(set->entries.size(), 2u);
    ChannelSet* walk = set->entries[0].channelSets[0];
    ChannelSet* run = set->entries[0].channelSets[1];
    ASSERT_NE(walk, nullptr);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(set->entries[1].channelSets[0], run) << "one set for one key";
    EXPECT_EQ(set->entries[1].channelSets[2], nullptr);
    ChannelByteMap* binding = set->entries[0].partBinding;
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->mapB[0], 2);
    EXPECT_EQ(set->entries[1].partBinding, nullptr);

    // Acquiring a set also acquires what its entries point to, once for each place. The run set
    // sits in two slots, so two calls give it 2 x 2 = 4 references, while the walk set in one slot
    // gets 2.
    AcquireAnimationSet(set);
    AcquireAnimationSet(set);
    EXPECT_EQ(set->referenceCount, 2);
    EXPECT_EQ(walk->referenceCount, 2u);
    EXPECT_EQ(run->referenceCount, 4u);
    EXPECT_EQ(binding->referenceCount, 2);

    // After the last release this copy serves as an address to look up and must not be
    // dereferenced.
    AnimationSet* kept = set;
    ReleaseAnimationSet(set, true);
    EXPECT_EQ(set, kept) << "the caller's pointer stays while references remain";
    EXPECT_EQ(walk->referenceCount, 1u);
    ReleaseAnimationSet(set, false);
    EXPECT_EQ(set, nullptr);
    EXPECT_EQ(loader->KeyOfObject(kept), std::nullopt);
}

TEST_F(AnimationSetLoading, SlottedObjectFixtureHasASequenceOfThreeEntriesAndAnOverlay) {
    AnimationSlots slots;
    slots.sets = {Load(DemoKey + 3), Load(DemoKey + 4)};
    ASSERT_NE(slots.sets[0], nullptr);
    ASSERT_NE(slots.sets[1], nullptr);
    const AnimationSet& sequence = *slots.sets[0];
    EXPECT_EQ(sequence.loopTarget, 0);
    ASSERT_EQ(sequence.entries.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_NE(sequence.entries[i].channelSets[0], nullptr) << i;
        EXPECT_EQ(sequence.entries[i].repeatCount, i + 1);
        EXPECT_FLOAT_EQ(EntryLength(sequence.entries[i]), 0.5f);
    }
    // Slot 1, entry 0: the blend is looked up in the overlay's table, not in the sequence's.
    const IdTableItem* blendIn = AnimationSlots::FindTransition(slots, 1, 0, 0xFFFE);
    ASSERT_NE(blendIn, nullptr);
    EXPECT_EQ(blendIn->code, 0x0E);
    for (AnimationSet* set : slots.sets)
        AcquireAnimationSet(set); // the overlay shares a channel set with the sequence
    // Iterates by reference to the pointer, because the release clears the caller's pointer and
    // the check reads the slot itself. Both sets were acquired before this loop, so the shared
    // channel set still has a reference when the first of them goes.
    for (AnimationSet*& set : slots.sets) {
        ReleaseAnimationSet(set, false);
        EXPECT_EQ(set, nullptr);
    }
}

TEST_F(AnimationSetLoading, ShortSetFailsTheResolutionAndKeepsNothing) {
    try {
        Load(SetKey + 1);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        // The count of 2 asks for 100 bytes from byte 2 on, more than the single entry provides.
        EXPECT_STREQ(e.what(), "Animation set 0x0C000002 at byte 2: truncated payload");
    }
    // The failed request must have left the queue, since it points at a local of Load that no
    // longer exists.
    EXPECT_EQ(Engine::Resource::Requests::Count(), 0u);
}

TEST(AnimationSlotsTest, CommitPendingPutsTheKeptSetsBack) {
    // These sets are locals, so the counts are chosen to stay at 1 or more; a release down to zero
    // would try to destroy an object on the stack.
    AnimationSet a, b;
    a.referenceCount = 1;
    b.referenceCount = 2;
    AnimationSlots slots;
    slots.sets = {&a, &b, nullptr};
    AnimationSlots::CommitPending(slots, false);
    EXPECT_EQ(slots.sets, (std::vector<AnimationSet*>{&a, &b, nullptr}))
        << "nothing while nothing is pending";

    AnimationSet replacement;
    replacement.referenceCount = 2;
    slots.sets = {&replacement, &b, nullptr};
    slots.pending = {&a, &b, nullptr};
    // The flag is what makes the commit act; the call above, with the flag unset, changed nothing.
    slots.pendingFlag = 1;
    AnimationSlots::CommitPending(slots, false);
    EXPECT_EQ(slots.sets, (std::vector<AnimationSet*>{&a, &b, nullptr}));
    // Its place was taken over by a, so the table's reference to it is given up: 2 - 1 = 1.
    EXPECT_EQ(replacement.referenceCount, 1);
    EXPECT_EQ(a.referenceCount, 1) << "the pending reference moved over";
    EXPECT_EQ(b.referenceCount, 1) << "kept in both tables: one reference goes";
    EXPECT_TRUE(slots.pending.empty());
    EXPECT_EQ(slots.pendingFlag, 0);
}

TEST(AnimationSlotsTest, FindTransitionLooksUpAnEntrysIdTable) {
    AnimationSet set;
    set.entries.resize(2);
    // The first value of an item is its id and the last its code. The wanted id stands last, so
    // the search has to pass two items that do not match.
    set.entries[0].idTable = {{3, 0, 0, 0x11}, {0xFFFD, 0, 0, 0x22}, {0xFFFE, 0, 0, 0x0E}};
    AnimationSlots slots;
    slots.sets = {&set, nullptr};
    const IdTableItem* in = AnimationSlots::FindTransition(slots, 0, 0, 0xFFFE);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->code, 0x0E);
    // An id missing from the table, an entry without a table, an entry index equal to the entry
    // count, an empty slot and a slot index past the table all give null, so callers need one
    // check.
    EXPECT_EQ(AnimationSlots::FindTransition(slots, 0, 0, 4), nullptr);
    EXPECT_EQ(AnimationSlots::FindTransition(slots, 0, 1, 0xFFFE), nullptr) << "an entry without a table";
    EXPECT_EQ(AnimationSlots::FindTransition(slots, 0, 2, 0xFFFE), nullptr);
    EXPECT_EQ(AnimationSlots::FindTransition(slots, 1, 0, 0xFFFE), nullptr);
    EXPECT_EQ(AnimationSlots::FindTransition(slots, 0xFFFF, 0, 0xFFFE), nullptr);
}

} // namespace
