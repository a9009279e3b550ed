/*
 * Mounts small generated archives and checks the tables, level lists and packs read from them,
 * then the overlay that adds to or replaces packed resources. The game index, mounted archive,
 * overlay and log are shared by the whole process, so state is reset around tests and between
 * cases that mount repeatedly. A test builds its content with a writer, mounts it, and then
 * queries the free functions that look into the current archive. Pack parsing and overlay lookups
 * are also tested without a mounted archive.
 */
#include "archive/MainArchive.h"

#include "core/AppState.h"
#include "core/Log.h"
#include "support/ByteWriter.h"
#include "support/PackWriter.h"
#include "support/ResourceState.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace vur::Archive;
using namespace Karnwick::Testing;

namespace {

// Mounting starts the archive's read-ahead thread.
class MainArchiveThreaded : public ::testing::Test {
protected:
    void SetUp() override {
        ResetResourceState(1);
        Engine::Log::Open();
    }
    // This runs before the fixture's members are destroyed, so shared state is reset while the
    // temporary folder still exists.
    void TearDown() override {
        ResetResourceState();
        Engine::Log::Close();
    }
    // The game index is set first because MountMainArchive takes no argument and picks the file
    // name and size-table key by game. The writer gets the same number so that both sides agree.
    // The result is returned unchecked, since some tests expect a failed mount.
    bool Mount(const MainArchiveWriter& writer, int game = 1) {
        Engine::Core::App().gameIndex = game;
        writer.Write(folder.Path(), game);
        return MountMainArchive();
    }
    // Closes the log before reading it and opens it again, so the test can go on logging
    // afterwards.
    std::string Log() {
        Engine::Log::Close();
        std::string text = ReadLog();
        Engine::Log::Open();
        return text;
    }
    TempFolder folder;
};

TEST_F(MainArchiveThreaded, MountReadsTablesAndStartsReader) {
    MainArchiveWriter writer;
    // The entries are out of order and 0x10 occurs twice. The mounted table must come out sorted
    // by key, with the later value 111 in place of 100.
    writer.Size(0x30, 300).Size(0x10, 100).Size(0x20, 200).Size(0x10, 111);
    writer.World(0xFC0000AA, {1, 2, 3}).World(0x0B000007, {});
    writer.StartWorldKey(0x12345678);
    ASSERT_TRUE(Mount(writer));
    ASSERT_TRUE(IsMainArchiveMounted());
    EXPECT_NE(MainArchive()->Streaming(), nullptr);
    EXPECT_EQ(StartWorldKey(), 0x12345678u);
    const std::vector<ResourceSizeEntry> expected{{0x10, 111}, {0x20, 200}, {0x30, 300}};
    EXPECT_EQ(ResourceSizes(), expected);
    EXPECT_EQ(ResourceSize(0x10), 111);
    EXPECT_EQ(ResourceSize(0x11), -1);
    ASSERT_NE(FindWorldListEntry(0xFC0000AA), nullptr);
    EXPECT_EQ(*FindWorldListEntry(0xFC0000AA), (std::vector<std::uint32_t>{1, 2, 3}));
    // A world with no keys still has an entry, unlike an unknown world, for which the lookup gives
    // null.
    EXPECT_TRUE(FindWorldListEntry(0x0B000007)->empty());
    // Mounting also keeps a second set of tables, which must equal the live ones as long as
    // nothing has changed them.
    EXPECT_EQ(PristineTables().fat.size(), MainArchive()->Fat().size());
    EXPECT_EQ(PristineTables().sizes, expected);

    UnmountMainArchive();
    EXPECT_FALSE(IsMainArchiveMounted());
    EXPECT_EQ(MainArchive(), nullptr);
    EXPECT_TRUE(ResourceSizes().empty());
    EXPECT_TRUE(WorldList().empty());
    EXPECT_EQ(StartWorldKey(), 0xFFFFFFFFu);
}

TEST_F(MainArchiveThreaded, FileNameAndSizeTableKeyFollowTheGame) {
    // Game 0 reads "tovrin.bf" with the size table under 0x0D00C9B6; game 2 reads "vur3.bf".
    MainArchiveWriter writer;
    writer.Size(0x44, 4);
    ASSERT_TRUE(Mount(writer, 0));
    // An archive without a size table still mounts and answers -1, so the value 4 is what proves
    // that the table was found under this game's key.
    EXPECT_EQ(ResourceSize(0x44), 4);
    UnmountMainArchive();
    ASSERT_TRUE(Mount(writer, 2));
    EXPECT_STREQ(MainArchiveFileName(), "vur3.bf");
    EXPECT_EQ(ResourceSize(0x44), 4);
}

TEST_F(MainArchiveThreaded, MissingArchiveFailsWithReason) {
    // Nothing is written to the folder, so the mount has no file to open. The game is set directly
    // because Mount would create one.
    Engine::Core::App().gameIndex = 2;
    EXPECT_FALSE(MountMainArchive());
    EXPECT_NE(Log().find("[error] Unable to mount vur3.bf: "), std::string::npos);
}

TEST_F(MainArchiveThreaded, ArchiveWithoutSizeTableHasNoSizes) {
    MainArchiveWriter writer;
    writer.WithoutSizeTable();
    ASSERT_TRUE(Mount(writer));
    EXPECT_TRUE(ResourceSizes().empty());
    EXPECT_EQ(ResourceSize(0), -1);
    EXPECT_EQ(ResourceSize(0xFC000002), -1);
}

TEST_F(MainArchiveThreaded, SizeTableTrailingBytesMustBeZero) {
    struct Case {
        std::vector<std::uint8_t> tail;
        bool mounts;
    };
    // A table is a row of 8-byte records, a key and a size. Tails of 3 and 7 bytes are too short
    // to be another record and pass only when all their bytes are zero.
    const Case cases[] = {{{0, 0, 0}, true}, {{0, 0, 0, 0, 0, 0, 0}, true}, {{0, 1, 0}, false}};
    for (const Case& c : cases) {
        ResetResourceState(1);
        ByteWriter table;
        table.U32(0x10).U32(16).Bytes(c.tail);
        MainArchiveWriter writer;
        // The writer's own size table is left out so that the handmade one is the only entry under
        // this key, which is the one for game 1.
        writer.WithoutSizeTable().Entry(0xFC000002, table.Data());
        EXPECT_EQ(Mount(writer), c.mounts) << c.tail.size();
        if (c.mounts) {
            EXPECT_EQ(ResourceSize(0x10), 16);
        }
    }
    // Only the last case fails, so the message comes from its nonzero tail.
    EXPECT_NE(Log().find("[error] Invalid main-archive resource-size table (0xFC000002)"), std::string::npos);
}

TEST_F(MainArchiveThreaded, MalformedWorldListFailsMount) {
    // A world list is a count followed by entries, each holding a key, a key count and that many
    // keys. In the second table the entry promises 3 keys and only 2 follow.
    const std::vector<std::vector<std::uint8_t>> bad{
        ByteWriter().U32(2).U32(0x11).U32(0).Take(),               // n larger than the entries present
        ByteWriter().U32(1).U32(0x11).U32(3).U32(1).U32(2).Take(), // m keys do not fit
        ByteWriter().U16(1).Take(),                                // shorter than its count
    };
    for (const auto& table : bad) {
        ResetResourceState(1);
        MainArchiveWriter writer;
        writer.Entry(0xFC000001, table);
        EXPECT_FALSE(Mount(writer));
    }
    EXPECT_NE(Log().find("[error] Invalid main-archive world-list table (0xFC000001)"), std::string::npos);
}

TEST_F(MainArchiveThreaded, WorldListLaterEntryReplacesEarlierAndIgnoresTail) {
    MainArchiveWriter writer;
    // Two entries for world 7: the first lists {5}, the second {8, 9}. The second replaces the
    // first instead of extending it, and 0xDEAD lies beyond the two counted entries.
    writer.Entry(0xFC000001,
                 ByteWriter().U32(2).U32(7).U32(1).U32(5).U32(7).U32(2).U32(8).U32(9).U32(0xDEAD).Take());
    ASSERT_TRUE(Mount(writer));
    EXPECT_EQ(*FindWorldListEntry(7), (std::vector<std::uint32_t>{8, 9}));
    EXPECT_EQ(WorldList().size(), 1u);
}

TEST_F(MainArchiveThreaded, LevelList) {
    struct Case {
        std::uint32_t defaultIndex;
        std::vector<std::uint32_t> keys;
        std::int32_t current;
    };
    // An index past the end is clamped to the last key: 7 with three keys gives 2. The index is
    // treated as unsigned, so 0xFFFFFFFF with one key gives 0, while -1 is kept for an empty list.
    const Case cases[] = {
        {7, {0xA, 0xB, 0xC}, 2}, {1, {0xA, 0xB, 0xC}, 1}, {0, {}, -1}, {0xFFFFFFFF, {5}, 0}};
    for (const Case& c : cases) {
        ResetResourceState(1);
        MainArchiveWriter writer;
        writer.Levels(c.defaultIndex, c.keys);
        ASSERT_TRUE(Mount(writer));
        EXPECT_TRUE(ReadLevelList());
        EXPECT_EQ(LevelList().keys, c.keys);
        EXPECT_EQ(LevelList().currentIndex, c.current);
    }
}

TEST_F(MainArchiveThreaded, BadLevelListsFailAndLeaveItEmpty) {
    MainArchiveWriter truncated;
    truncated.Entry(0x090002CC, ByteWriter().U32(0).U32(2).U32(0xA).Fill(100).Take());
    // Unlike a bad world list, a bad level list does not stop the mount, because it is parsed only
    // when ReadLevelList is called.
    ASSERT_TRUE(Mount(truncated));
    EXPECT_FALSE(ReadLevelList());
    EXPECT_TRUE(LevelList().keys.empty());
    EXPECT_EQ(LevelList().currentIndex, -1);

    ResetResourceState(1);
    MainArchiveWriter shortHeader;
    shortHeader.Entry(0x090002CC, ByteWriter().U32(0).Take());
    ASSERT_TRUE(Mount(shortHeader));
    EXPECT_FALSE(ReadLevelList());
    // One reading covers both messages. The first was logged before the reset above, so the reset
    // must leave the log's text in place.
    const std::string log = Log();
    EXPECT_NE(log.find("[error] Truncated level-list entries"), std::string::npos);
    EXPECT_NE(log.find("[error] Invalid level-list header"), std::string::npos);
}

TEST_F(MainArchiveThreaded, ArchiveWithoutLevelListHasNone) {
    ASSERT_TRUE(Mount(MainArchiveWriter()));
    // A missing list counts as success with no current level; only a damaged one makes the call
    // return false.
    EXPECT_TRUE(ReadLevelList());
    EXPECT_EQ(LevelList().currentIndex, -1);
}

TEST(ResourcePack, ParsesRecordsAndStopsAtOtherMarker) {
    PackWriter pack;
    // A record is a 12-byte header of size, marker and key, followed by its payload, hence the
    // first payload offset of 12. The foreign marker ends parsing without an error, so the good
    // record 0x30 behind it is not returned.
    pack.Record(0x10, "abc").RawRecord(4, 0x12345678, 0x20, TextBytes("wxyz")).Record(0x30, "no");
    const ResourcePack parsed = ParseResourcePack(pack.Take());
    ASSERT_TRUE(parsed.valid);
    ASSERT_EQ(parsed.records.size(), 1u);
    EXPECT_EQ(parsed.records[0].key, 0x10u);
    EXPECT_EQ(parsed.records[0].payloadOffset, 12u);
    EXPECT_EQ(parsed.records[0].payloadSize, 3u);
}

TEST(ResourcePack, PayloadPastTheEndInvalidatesThePack) {
    PackWriter pack;
    // The header claims 10 bytes and only 5 follow. This rejects the whole pack, including the
    // intact record before it.
    pack.Record(0x10, "abc").RawRecord(10, PackMarker, 0x20, TextBytes("short"));
    EXPECT_FALSE(ParseResourcePack(pack.Take()).valid);
    // A short tail after whole records is ignored.
    PackWriter tail;
    // Eleven bytes are one short of a header, so they cannot begin a record.
    tail.Record(0x10, "abc").Bytes(TextBytes("12345678901"));
    const ResourcePack parsed = ParseResourcePack(tail.Take());
    EXPECT_TRUE(parsed.valid);
    EXPECT_EQ(parsed.records.size(), 1u);
}

TEST_F(MainArchiveThreaded, PackRecordsTakeAdditionsAndReplacements) {
    MainArchiveWriter writer;
    writer.Entry(0xFF000100, PackWriter().Record(0xA, "a0").Record(0xB, "b00").Record(0xC, "c000").Take());
    ASSERT_TRUE(Mount(writer));
    ResourceOverlay& overlay = LanguageOverlay();
    // The first number is the position among the original records before which the addition goes.
    // With three records, 0 comes before the first, 2 before the third and 3 after the last, while
    // 4 is out of range and is dropped.
    overlay.additions[0xFF000100] = {{0, 0x1, TextBytes("first")},
                                     {2, 0x2, TextBytes("mid")},
                                     {3, 0x3, TextBytes("last")},
                                     {4, 0x4, TextBytes("dropped")}};
    // Translations are found by key and original payload size together. "b00" has 3 bytes and is
    // replaced; "c000" has 4, not 100, and stays.
    overlay.translations[{0xB, 3}] = TextBytes("B-translated");
    overlay.translations[{0xC, 100}] = TextBytes("not this size");

    const PackRecords records = ReadPackRecords(0xFF000100);
    ASSERT_TRUE(records.valid);
    std::vector<std::pair<std::uint32_t, std::string>> got;
    for (const PackRecord& r : records.records) {
        const auto payload = records.Payload(r);
        got.emplace_back(r.key, std::string(payload.begin(), payload.end()));
    }
    const std::vector<std::pair<std::uint32_t, std::string>> expected{
        {0x1, "first"}, {0xA, "a0"}, {0xB, "B-translated"}, {0x2, "mid"}, {0xC, "c000"}, {0x3, "last"}};
    EXPECT_EQ(got, expected);
    // Headers are rebuilt with the emitted sizes.
    EXPECT_EQ(ReadU32(records.bytes, 0), 5u);
    EXPECT_EQ(ReadU32(records.bytes, 4), PackMarker);
    EXPECT_FALSE(ReadPackRecords(0xFF000999).valid);
}

TEST(ResourceOverlayState, MoveAssignEmptiesTargetAndTakesSource) {
    ResourceOverlay target;
    // The source has a different key, so a merge would leave both remaps and fail the comparison
    // below.
    target.remaps[1] = 2;
    target.additions[5] = {};
    ResourceOverlay source;
    source.remaps[3] = 4;
    target.MoveAssign(source);
    EXPECT_EQ(target.remaps, (std::map<std::uint32_t, std::uint32_t>{{3, 4}}));
    EXPECT_TRUE(target.additions.empty());
    EXPECT_TRUE(source.remaps.empty());
}

TEST(ResourceOverlayState, RemapAndReplacementLookups) {
    ResetResourceState(1);
    LanguageOverlay().remaps[0x10] = 0x20;
    EXPECT_EQ(RemapKeyThroughRanges(0x10), 0x20u);
    EXPECT_EQ(RemapKeyThroughRanges(0x11), 0x11u);
    LanguageOverlay().translations[{0x10, 100}] = {1, 2};
    EXPECT_NE(FindResourceReplacement(0x10, 100), nullptr);
    EXPECT_EQ(FindResourceReplacement(0x10, 120), nullptr);
    // The low 32 bits of this size are 0x64, or 100, so cutting it down would wrongly match the
    // translation stored above.
    EXPECT_EQ(FindResourceReplacement(0x10, 0x100000064ull), nullptr); // does not fit 32 bits
    // These replacements go by key alone, so size 120, which found nothing before, now gets a
    // result.
    ReplacedResources()[0x10] = {9};
    EXPECT_EQ(*FindResourceReplacement(0x10, 120), std::vector<std::uint8_t>{9});
    EXPECT_EQ(*FindKeyedTableEntry(0x10), std::vector<std::uint8_t>{9});
    // This test has no fixture to clean up after it, so it must clear the shared overlay and
    // replacements itself.
    ResetResourceState();
}

} // namespace
