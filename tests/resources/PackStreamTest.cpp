/*
 * Writes small archives into a temporary folder, mounts them and checks what GameResourceLoader
 * streams back out of their packs. Records go from a record list through PackWriter, are cut into
 * blocks by MainArchiveWriter or BlockChainWriter, and return through ReadStreamed or
 * ReadNextPackRecord to be compared with the list. The order is Mount, OpenPack or BeginLoad,
 * reads, then EndLoad, and a test that mounts several archives drops the loader and resets the
 * global resource state before each. Damaged chains, odd size entries, replaced and added records,
 * language text and the memory held during a load are covered as well.
 */
#include "resources/PackStream.h"

#include "archive/BlockChain.h"
#include "archive/MainArchive.h"
#include "core/AppState.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"
#include "support/BlockChainWriter.h"
#include "support/ByteWriter.h"
#include "support/PackWriter.h"
#include "support/ResourceState.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Engine::Resource;
using namespace Karnwick::Testing;

namespace {

// The ordinary key 0x0A000001 folds to this one, so the same pack can be reached through BeginLoad
// as well as by OpenPack.
constexpr std::uint32_t PackKey = 0xFF0A0001;

// Serves both as input for the pack writer and as the result of a walk, so written and streamed
// records compare directly.
struct Rec {
    std::uint32_t key;
    std::vector<std::uint8_t> payload;
};

// Records of varied sizes (some far larger than a block or the input window, some empty).
std::vector<Rec> MakeRecords(std::size_t count, std::uint32_t seed) {
    // The generator depends on nothing but the seed, so a repeated call gives equal records. With
    // seed 1, x becomes 1103527590, x >> 8 is 4310654, and modulo 9000 the first record has 8654
    // bytes.
    std::vector<Rec> records;
    std::uint32_t x = seed;
    for (std::size_t i = 0; i < count; ++i) {
        x = x * 1103515245u + 12345u;
        std::size_t size = (x >> 8) % 9000;
        // Among 60 records this picks 3, 20, 37 and 54, so record 3 has 300003 bytes. A list of
        // three records or fewer has no large one.
        if (i % 17 == 3)
            size = 300000 + i;
        // Picks 5, 28 and 51 among 60 records. It comes after the large size, so an index that
        // meets both conditions, the first being 258, gives an empty record.
        if (i % 23 == 5)
            size = 0;
        records.push_back({0x1000u + static_cast<std::uint32_t>(i), BinaryLikeBytes(size, x)});
    }
    return records;
}

std::vector<std::uint8_t> PackOf(const std::vector<Rec>& records) {
    PackWriter pack;
    for (const Rec& r : records)
        pack.Record(r.key, r.payload);
    return pack.Take();
}

// Mounting starts the archive's read-ahead thread.
class PackStreamThreaded : public ::testing::Test {
protected:
    void SetUp() override { ResetResourceState(1); }
    // The loader was built on a raw pointer to the mounted archive, so it goes first, before the
    // global state is reset.
    void TearDown() override {
        loader.reset();
        ResetResourceState();
    }
    // Call it after ResetResourceState and before touching the loader, which does not exist until
    // the archive is mounted. Replacements and additions are set after it and before OpenPack.
    void Mount(const MainArchiveWriter& writer) {
        writer.Write(folder.Path(), 1);
        ASSERT_TRUE(vur::Archive::MountMainArchive());
        loader = std::make_unique<GameResourceLoader>(vur::Archive::MainArchive().get());
    }
    // Walks the open pack with the stop flag; every record's key and payload.
    std::vector<Rec> Walk() {
        std::vector<Rec> got;
        loader->SetStopFlag(true);
        std::vector<std::uint8_t> out;
        // With the stop flag set, each call hands over the next record, whatever its key. A failed
        // read ends the walk just as the end of the pack does, so a damaged pack gives a short
        // list and callers have to compare counts.
        while (!loader->IsExhausted() && loader->ReadStreamed(out))
            got.push_back({loader->StreamedRecords().back().key, out});
        loader->SetStopFlag(false);
        return got;
    }
    static void ExpectSame(const std::vector<Rec>& got, const std::vector<Rec>& expected) {
        // ASSERT_EQ returns from this helper when the counts differ, which keeps the loop from
        // indexing past the end of the shorter list.
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].key, expected[i].key) << i;
            EXPECT_TRUE(got[i].payload == expected[i].payload) << "record " << i;
        }
    }
    // Declared before the loader and therefore destroyed after it, so the archive's files outlast
    // their reader.
    TempFolder folder;
    std::unique_ptr<GameResourceLoader> loader;
};

TEST_F(PackStreamThreaded, StreamsAcrossBlockAndWindowBoundaries) {
    struct Case {
        BlockKind kind;
        std::size_t blockSize;
    };
    // Record 3, with 300003 bytes, spans at least three blocks even at 0x20000 (131072) and about
    // 300 blocks at 1000. Since block sizes have no relation to record sizes, headers as well as
    // payloads may be split between blocks.
    const Case cases[] = {{BlockKind::Lzo, 0x20000},
                          {BlockKind::Lzo, 1000},
                          {BlockKind::Verbatim, 0x1FFF0},
                          {BlockKind::TwoPass, 0x8000}};
    const std::vector<Rec> records = MakeRecords(60, 99);
    for (const Case& c : cases) {
        // Every case writes its archive into the same folder, so the previous loader and mount
        // have to go before the next Mount.
        loader.reset();
        ResetResourceState(1);
        MainArchiveWriter writer;
        writer.Pack(PackKey, PackOf(records), c.kind, c.blockSize);
        Mount(writer);
        ASSERT_TRUE(loader->OpenPack(PackKey));
        ExpectSame(Walk(), records);
        EXPECT_TRUE(loader->IsExhausted());
        std::vector<std::uint8_t> out;
        EXPECT_FALSE(loader->ReadStreamed(out));
        // Running out of records does not close the stream: the list of streamed records stays
        // until EndLoad clears it.
        loader->EndLoad();
        EXPECT_FALSE(loader->IsStreaming());
        EXPECT_TRUE(loader->StreamedRecords().empty());
    }
}

TEST_F(PackStreamThreaded, SizeFromTheEntryWhenTheTableHasNone) {
    const std::vector<Rec> records = MakeRecords(10, 5);
    MainArchiveWriter writer;
    // Without a size in the table ResourceSize gives -1, and the loader must take the length from
    // the entry itself.
    writer.Pack(PackKey, PackOf(records), BlockKind::Lzo, 4096, /*withSize=*/false);
    Mount(writer);
    EXPECT_EQ(vur::Archive::ResourceSize(PackKey), -1);
    ASSERT_TRUE(loader->OpenPack(PackKey));
    ExpectSame(Walk(), records);
}

TEST_F(PackStreamThreaded, EndWordEndsTheStreamBeforeTheStoredBytesDo) {
    const std::vector<Rec> records = MakeRecords(4, 11);
    const std::vector<std::uint8_t> pack = PackOf(records);
    BlockChainWriter chain;
    chain.Bytes(BlockChainWriter::Chain(pack, BlockKind::Lzo, 0x10000)).End(64);
    MainArchiveWriter writer;
    // The recorded size is the whole chain plus 4 for the entry's size word, so whatever End(64)
    // appends still counts as stored. Only the end word can tell the reader to stop earlier.
    writer.Entry(PackKey, chain.Data()).Size(PackKey, static_cast<std::uint32_t>(chain.Data().size() + 4));
    Mount(writer);
    ASSERT_TRUE(loader->OpenPack(PackKey));
    ExpectSame(Walk(), records);
    EXPECT_TRUE(loader->IsExhausted());
}

TEST_F(PackStreamThreaded, ReplacementsAndAdditions) {
    const std::vector<Rec> records = MakeRecords(6, 3);
    MainArchiveWriter writer;
    writer.Pack(PackKey, PackOf(records), BlockKind::Lzo, 2000);
    Mount(writer);
    const std::vector<std::uint8_t> replacement{'n', 'e', 'w'};
    vur::Archive::ReplacedResources()[records[2].key] = replacement;
    // The first number of an addition is the stored record it goes in front of: 0 puts it before
    // the first, 3 before records[3], and 6, the record count, after the last.
    vur::Archive::LanguageOverlay().additions[PackKey] = {
        {0, 0xA0, {1, 2, 3}}, {3, 0xA3, {4}}, {6, 0xA6, {5, 6}}};
    ASSERT_TRUE(loader->OpenPack(PackKey));
    EXPECT_TRUE(loader->HasPendingAdditions());
    const std::vector<Rec> got = Walk();
    // The full order is 0xA0, records 0 and 1, the replacement for record 2, 0xA3, records 3 to 5,
    // 0xA6: nine in all. That places the replaced record at index 3 of the streamed list.
    std::vector<Rec> expected{{0xA0, {1, 2, 3}}};
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i == 3)
            expected.push_back({0xA3, {4}});
        expected.push_back(i == 2 ? Rec{records[2].key, replacement} : records[i]);
    }
    expected.push_back({0xA6, {5, 6}});
    ExpectSame(got, expected);
    EXPECT_FALSE(loader->HasPendingAdditions());
    // The replaced record is listed with its replacement's size; its header keeps the stored size.
    const StreamedRecord& replaced = loader->StreamedRecords()[3];
    EXPECT_EQ(replaced.key, records[2].key);
    EXPECT_EQ(replaced.size, 3u);
    // Opening the pack again starts from its beginning, additions included: the four reads give
    // 0xA0, records 0 and 1, then the replaced record 2.
    ASSERT_TRUE(loader->OpenPack(PackKey));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(loader->ReadNextPackRecord());
    EXPECT_EQ(ReadU32(loader->LastRecordHeader(), 0), records[2].payload.size());
    EXPECT_EQ(ReadU32(loader->LastRecordHeader(), 8), records[2].key);
    EXPECT_TRUE(std::ranges::equal(loader->LastRecordPayload(), replacement));
}

TEST_F(PackStreamThreaded, ReadStreamedSeeksTheRequestedKey) {
    const std::vector<Rec> records = MakeRecords(8, 21);
    MainArchiveWriter writer;
    writer.Pack(PackKey, PackOf(records), BlockKind::Lzo, 3000);
    Mount(writer);
    ASSERT_TRUE(loader->OpenPack(PackKey));
    std::vector<std::uint8_t> out;
    loader->SetStopKey(static_cast<std::int32_t>(records[4].key));
    ASSERT_TRUE(loader->ReadStreamed(out));
    EXPECT_TRUE(out == records[4].payload);
    // Records passed over on the way to the key are listed too: 0 to 3 and then the requested 4
    // make five.
    EXPECT_EQ(loader->StreamedRecords().size(), 5u);
    // A key the pack does not hold reads to the end and fails.
    loader->SetStopKey(0x7777);
    EXPECT_FALSE(loader->ReadStreamed(out));
    EXPECT_TRUE(loader->IsExhausted());
    loader->SetStopKey(-1);
}

TEST_F(PackStreamThreaded, RequestsResolveFromTheOpenPackInOrder) {
    const std::vector<Rec> records = MakeRecords(5, 8);
    MainArchiveWriter writer;
    writer.Pack(PackKey, PackOf(records), BlockKind::Lzo, 4096);
    Mount(writer);
    // An ordinary key opens its folded pack key.
    ASSERT_EQ(NormalizeKey(0x0A000001), PackKey);
    ASSERT_TRUE(loader->BeginLoad(0x0A000001));
    EXPECT_TRUE(PackOpened());
    ASSERT_TRUE(loader->IsStreaming());
    // Sized in full beforehand, because the requests keep pointers to its elements; growing the
    // vector before Resolve would leave them dangling.
    std::vector<ByteArray*> arrays(records.size(), nullptr);
    // Skip record 1: reading record 2 passes over it.
    for (std::size_t i : {0u, 2u, 3u, 4u})
        Requests::Enqueue(records[i].key, &arrays[i], LoadByteArray);
    Requests::Resolve(*loader);
    for (std::size_t i : {0u, 2u, 3u, 4u}) {
        ASSERT_NE(arrays[i], nullptr) << i;
        EXPECT_TRUE(arrays[i]->bytes == records[i].payload) << i;
    }
    loader->EndLoad();
}

TEST_F(PackStreamThreaded, DamagedStreamsFailCleanly) {
    const std::vector<Rec> records = MakeRecords(3, 4);
    const std::vector<std::uint8_t> pack = PackOf(records);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> stored;
    };
    std::vector<std::uint8_t> corrupt = BlockChainWriter::Chain(pack, BlockKind::Lzo, 512);
    // Xor with a nonzero value is sure to change both bytes, whatever the compressor wrote there.
    corrupt[8] ^= 0xFF;
    corrupt[9] ^= 0x5A;
    const std::vector<std::uint8_t> whole = BlockChainWriter::Chain(pack, BlockKind::Verbatim, 512);
    // Blocks are stored verbatim here, so the missing 100 bytes are the only damage, and the size
    // recorded below is that of the shortened data.
    const std::vector<std::uint8_t> cutShort(whole.begin(), whole.end() - 100);
    // All 32 stored bytes are really present, so the block has to be refused for its sizes and not
    // for lack of data.
    const std::vector<std::uint8_t> storedLarger =
        BlockChainWriter().Raw(16, 32, std::vector<std::uint8_t>(32, 1)).Take();
    const Case cases[] = {
        {"corrupt LZO data", corrupt},
        {"stored size above raw size", storedLarger},
        {"pack cut short", cutShort},
    };
    for (const Case& c : cases) {
        loader.reset();
        ResetResourceState(1);
        const std::vector<std::uint8_t>& stored = c.stored;
        MainArchiveWriter writer;
        writer.Entry(PackKey, stored).Size(PackKey, static_cast<std::uint32_t>(stored.size() + 4));
        Mount(writer);
        // Opening succeeds even for damaged data; the damage shows only once records are read.
        ASSERT_TRUE(loader->OpenPack(PackKey)) << c.what;
        const std::vector<Rec> got = Walk();
        EXPECT_LT(got.size(), records.size()) << c.what;
        EXPECT_TRUE(loader->IsExhausted()) << c.what;
    }
}

TEST_F(PackStreamThreaded, UncompressedPackClassDecodesNothing) {
    const std::uint32_t key = 0xFF400007;
    MainArchiveWriter writer;
    // The record goes in without any block chain. Its size is a 12-byte header plus the 3 bytes of
    // "abc", which makes 15, and 4 more for the entry's size word.
    writer.Entry(key, PackWriter().Record(1, "abc").Take()).Size(key, 4 + 15);
    Mount(writer);
    ASSERT_TRUE(loader->OpenPack(key));
    std::vector<std::uint8_t> out;
    loader->SetStopFlag(true);
    EXPECT_FALSE(loader->ReadStreamed(out));
    EXPECT_TRUE(loader->IsExhausted());
}

TEST_F(PackStreamThreaded, HugeSizesDoNotOpen) {
    MainArchiveWriter writer;
    // The false keeps Pack from recording a size of its own, so the table holds only 0x80000010,
    // which is -2147483632 as a signed value.
    writer.Pack(PackKey, PackOf(MakeRecords(2, 1)), BlockKind::Lzo, 4096, false).Size(PackKey, 0x80000010u);
    writer.Entry(0xFF0A0002, std::vector<std::uint8_t>{}).Size(0xFF0A0002, 2);
    Mount(writer);
    // A size that is negative as a 32-bit value falls back to the entry's own size word.
    EXPECT_TRUE(loader->OpenPack(PackKey));
    ExpectSame(Walk(), MakeRecords(2, 1));
    // A size smaller than the size word itself opens nothing.
    EXPECT_FALSE(loader->OpenPack(0xFF0A0002));
    EXPECT_FALSE(loader->IsStreaming());
}

} // namespace

namespace {

TEST_F(PackStreamThreaded, LanguageTextGroupReadsFromTheLanguagePack) {
    // Key 0x0A000500 in text language 0 lives in pack 0xFD000000 | 1 << 20 | 0xA << 16 | 0x0500.
    constexpr std::uint32_t listKey = 0x0A000500;
    constexpr std::uint32_t languagePack = 0xFD1A0500;
    // The records lead to one another: the list names item 0x510, the item names offsets 0x511 and
    // strings 0x512, and offset 0 points at the start of "translated".
    const std::vector<std::uint8_t> list = ByteWriter().U32(0x510).U32(0x6778742E).Take();
    const std::vector<std::uint8_t> item = ByteWriter().U32(0x511).U32(0).U32(0x512).U32(0).U32(68).Take();
    const std::vector<std::uint8_t> offsets = ByteWriter().U32(0).Take();
    const std::vector<std::uint8_t> strings = ByteWriter().CString("translated").Take();
    PackWriter pack;
    pack.Record(listKey, list).Record(0x510, item).Record(0x511, offsets).Record(0x512, strings);
    MainArchiveWriter writer;
    // Four 12-byte headers and the 32 bytes of list, item and offsets already make 80 bytes, so
    // 64-byte blocks force the text group to be read across a block boundary.
    writer.Pack(languagePack, pack.Take(), BlockKind::Lzo, 64);
    Mount(writer);
    loader->LoadLanguageTextGroup(listKey);
    // The call closes the pack by itself, and the text groups it loaded stay usable afterwards.
    EXPECT_FALSE(loader->IsStreaming());
    ASSERT_NE(loader->MainTextGroups(), nullptr);
    EXPECT_EQ(loader->MainTextGroupCount(), 1u);
    EXPECT_STREQ(loader->FindString(0x510, 0), "translated");
    // The fallback list (key 1) is not in the pack: it stays unloaded.
    EXPECT_EQ(loader->FallbackTextGroupCount(), 0u);
}

} // namespace

namespace {

// Text-like records of 1 to 16 KiB up to the given decoded size, with one record of extra bytes after
// the first quarter when extra is not 0.
std::vector<Rec> RecordsUpTo(std::size_t packBytes, std::size_t extra) {
    std::vector<Rec> records;
    std::size_t total = 0;
    std::uint32_t x = 77;
    while (total < packBytes) {
        x = x * 1103515245u + 12345u;
        // Sizes run from 1024 to 16383. The first x is 3366307586, x >> 8 is 13149639, modulo
        // 15360 that leaves 1479, and the record has 2503 bytes.
        std::size_t size = 1024 + (x >> 8) % 15360;
        if (extra != 0 && records.size() == 40)
            size = extra;
        records.push_back({0x2000u + static_cast<std::uint32_t>(records.size()), TextLikeBytes(size, x)});
        // Counts the 12-byte header as well, so the loop stops once the decoded pack has at least
        // packBytes bytes. The last record may go over that.
        total += 12 + size;
    }
    return records;
}

// However large the pack, streaming it holds the input window, the decoded bytes of the record being read
// (and what little is decoded ahead of it) and one copy of that record, never the records before; the
// end of the load lets everything go.
TEST_F(PackStreamThreaded, BytesHeldDoNotGrowWithThePack) {
    struct Case {
        const char* what;
        std::size_t packBytes;
        std::size_t extra;
    };
    const Case cases[] = {
        {"16 windows of small records", 16 * PackStream::WindowSize, 0},
        {"a record three windows long", 12 * PackStream::WindowSize, 3 * PackStream::WindowSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loader.reset();
        ResetResourceState(1);
        const std::vector<Rec> records = RecordsUpTo(c.packBytes, c.extra);
        std::size_t largest = 0;
        for (const Rec& r : records)
            largest = std::max(largest, r.payload.size());
        // One window, twice the largest record (its decoded bytes and the copy) and 1 MiB for what
        // is decoded ahead. For the three-window record this comes to seven windows plus 1 MiB,
        // against a pack of at least twelve.
        const std::size_t bound = PackStream::WindowSize + 2 * largest + 0x100000;
        // If the bound were not below the pack size, a loader that kept the whole pack could pass
        // the test.
        ASSERT_LT(bound, c.packBytes);
        MainArchiveWriter writer;
        writer.Pack(PackKey, PackOf(records), BlockKind::Lzo);
        Mount(writer);
        ASSERT_TRUE(loader->OpenPack(PackKey));

        loader->SetStopFlag(true);
        std::vector<std::uint8_t> out;
        std::size_t read = 0;
        std::size_t mostHeld = 0;
        while (loader->ReadStreamed(out)) {
            ASSERT_LT(read, records.size());
            EXPECT_TRUE(out == records[read].payload) << read;
            ++read;
            mostHeld = std::max(mostHeld, loader->StreamBytesHeld());
        }
        loader->SetStopFlag(false);
        EXPECT_EQ(read, records.size());
        EXPECT_LE(mostHeld, bound);
        loader->EndLoad();
        EXPECT_EQ(loader->StreamBytesHeld(), 0u);
    }
}

// The bytes of earlier records are not kept, but an earlier record's payload can still be had: the pack
// is read again up to it and on to where the load stood, additions and replacements as before.
TEST_F(PackStreamThreaded, EarlierRecordsAreReadAgain) {
    const std::vector<Rec> records = RecordsUpTo(3 * PackStream::WindowSize, 0);
    // Record 16 must exist for the final read, and the load must not be exhausted after record 15.
    ASSERT_GT(records.size(), 20u);
    MainArchiveWriter writer;
    writer.Pack(PackKey, PackOf(records), BlockKind::Lzo, 0x8000);
    Mount(writer);
    const std::vector<std::uint8_t> replacement{'n', 'e', 'w'};
    vur::Archive::ReplacedResources()[records[5].key] = replacement;
    vur::Archive::LanguageOverlay().additions[PackKey] = {{0, 0xA0, {1, 2, 3}}, {9, 0xA9, {4}}};
    // Read as far as record 15 (two additions before it), keyed by position in the streamed records.
    std::vector<std::vector<std::uint8_t>> expected{{1, 2, 3}};
    // Positions shift with the additions: records 0 to 8 sit at 1 to 9, the second addition at 10,
    // and records 9 to 15 at 11 to 17, which makes 18 entries.
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 9)
            expected.push_back({4});
        expected.push_back(i == 5 ? replacement : records[i].payload);
    }
    ASSERT_TRUE(loader->OpenPack(PackKey));
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_TRUE(loader->ReadNextPackRecord()) << i;

    std::vector<std::uint8_t> out;
    // Asks for 17, the latest record, then 0, an addition, then 7, which is records[6] just after
    // the replaced one, then back to 3, which is records[2]. The unchanged list size shows that
    // reading again neither lists records twice nor drops any.
    for (const std::size_t index : {expected.size() - 1, std::size_t{0}, std::size_t{7}, std::size_t{3}}) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(loader->ReadStreamedPayload(index, out));
        EXPECT_TRUE(out == expected[index]);
        EXPECT_EQ(loader->StreamedRecords().size(), expected.size());
        EXPECT_FALSE(loader->IsExhausted());
    }
    // An index equal to the list size is refused without moving the load forward, or the next read
    // would not give record 16.
    EXPECT_FALSE(loader->ReadStreamedPayload(expected.size(), out));
    // The load goes on with record 16.
    loader->SetStopFlag(true);
    ASSERT_TRUE(loader->ReadStreamed(out));
    loader->SetStopFlag(false);
    EXPECT_EQ(loader->StreamedRecords().back().key, records[16].key);
    EXPECT_TRUE(out == records[16].payload);
    loader->EndLoad();
    EXPECT_FALSE(loader->ReadStreamedPayload(0, out));
}

// A block outside 1 <= stored size <= raw size <= 131072 is damage, as in any block chain: the stream
// fails there, before any output is sized for the block.
TEST_F(PackStreamThreaded, BlocksOutsideTheChainRulesAreDamage) {
    const std::vector<std::uint8_t> first = PackWriter().Record(0x10, TextLikeBytes(3000, 1)).Take();
    // Payload and 12-byte header together make MaxBlockRawSize + 1 bytes, 131073, which is one
    // more than a block may hold.
    const std::vector<std::uint8_t> second =
        PackWriter().Record(0x11, TextLikeBytes(vur::Archive::MaxBlockRawSize + 1 - 12, 2)).Take();
    struct Case {
        const char* what;
        std::uint32_t rawSize;
        std::uint32_t storedWord;
        std::vector<std::uint8_t> stored;
    };
    const Case cases[] = {
        {"a raw size of 1008 MiB with nothing stored", 0x3F000000, 0, {}},
        {"nothing stored", 16, 0, {}},
        {"more stored than raw", 16, 32, std::vector<std::uint8_t>(32, 0x11)},
        {"a raw size above 131072, stored as it is", static_cast<std::uint32_t>(second.size()),
         static_cast<std::uint32_t>(second.size()), second},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loader.reset();
        ResetResourceState(1);
        BlockChainWriter chain;
        // The sound block after the bad one holds a full record too, so a reader that skipped the
        // damage and went on would return two records instead of one.
        chain.Lzo(first).Raw(c.rawSize, c.storedWord, c.stored).Lzo(first);
        MainArchiveWriter writer;
        writer.Entry(PackKey, chain.Data())
            .Size(PackKey, static_cast<std::uint32_t>(chain.Data().size() + 4));
        Mount(writer);
        ASSERT_TRUE(loader->OpenPack(PackKey));
        const std::vector<Rec> got = Walk();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].key, 0x10u);
        EXPECT_TRUE(loader->IsExhausted());
        // A buffer sized from the 1008 MiB raw size would go far beyond this limit.
        EXPECT_LE(loader->StreamBytesHeld(), PackStream::WindowSize + 0x100000);
    }
}

} // namespace
