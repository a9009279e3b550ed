/*
 * Builds small archives with BigWriter, writes them to a temporary folder, opens them through
 * BigFile and compares the header, directory and entry bytes with what went in. Build returns a
 * BigLayout that records where the tables and size words landed, so a test can predict an offset
 * or patch a single word before writing. The failure tests check the exact message and also the
 * state left behind: a failed BigFile::Open ends closed and empty, while a failed ReadBigDirectory
 * keeps its caller's outputs. Output vectors and flags often start with wrong values so that a
 * call which forgets to set them is noticed.
 */
#include "archive/BigFile.h"

#include "support/BigWriter.h"
#include "support/BlockChainWriter.h"
#include "support/ByteWriter.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Karnwick::Testing;
using vur::Archive::BigFile;

namespace {

using Bytes = std::vector<std::uint8_t>;

// An archive that opens: two descriptors (the second at the end of the file), an unused entry, a link.
BigWriter Healthy() {
    // The keys are added out of order (0x30, 0x10, 0x20, 0x40) so that a sorted directory can't
    // come about by chance. The unused entry counts towards the header's file count but gets no
    // slot in dataOffsets, so index 0 is 0x30, index 1 is 0x10 and index 2 is 0x20.
    BigWriter big;
    big.StartWorldKey(0xFF400001);
    big.Entry(0x30, "thirty");
    big.Unused();
    big.Entry(0x10, "ten");
    big.NewDescriptor(/*atEnd=*/true);
    big.Entry(0x20, BlockChainWriter::Chain(TextLikeBytes(1000, 1), BlockKind::Lzo));
    big.Entry(0x40, std::string_view("\x30\0\0\0", 4), /*link=*/true);
    return big;
}

// Covers the lookups on one good archive: by key, by data offset, and for keys that are absent.
TEST(BigFile, OpensAndReadsByKey) {
    TempFolder folder;
    const BigLayout layout = Healthy().Build();
    BigFile big;
    // A successful Open must clear the text left by an earlier failure.
    std::string error = "stale";
    ASSERT_TRUE(big.Open(layout.Write(folder / "a.bf"), error)) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(big.GetHeader().version, 38u);
    EXPECT_EQ(big.GetHeader().fileCount, 5u);
    EXPECT_EQ(big.GetHeader().fatDescriptorCount, 2u);
    EXPECT_EQ(big.GetHeader().startWorldKey, 0xFF400001u);
    // Five files are declared but one is unused, and unused entries are dropped from the
    // directory, which leaves four.
    ASSERT_EQ(big.Fat().size(), 4u);
    for (std::size_t i = 1; i < big.Fat().size(); ++i)
        EXPECT_LT(big.Fat()[i - 1].key, big.Fat()[i].key);

    Bytes out;
    // Starts as the opposite of the expected answer, so the read has to write the flag even when
    // the entry is no link.
    bool link = true;
    ASSERT_TRUE(big.ReadEntry(0x10, out, &link));
    EXPECT_EQ(out, TextBytes("ten"));
    EXPECT_FALSE(link);
    ASSERT_TRUE(big.ReadEntry(0x20, out));
    EXPECT_EQ(out, TextLikeBytes(1000, 1));
    // ReadRawEntry also decompresses a block chain, despite its name. The bytes as stored come
    // from ReadEntryAt, further down.
    ASSERT_TRUE(big.ReadRawEntry(0x20, out));
    EXPECT_EQ(out, TextLikeBytes(1000, 1));
    EXPECT_FALSE(big.ReadEntry(0x50, out));
    EXPECT_FALSE(big.ReadRawEntry(0x50, out));

    EXPECT_TRUE(big.Contains(0x30));
    EXPECT_FALSE(big.Contains(0x31));
    // A present key resolves to the offset of its size word, and an absent key comes back
    // unchanged, so 0x31 gives 0x31. A caller can't tell a miss from the result alone and needs
    // Contains for that.
    EXPECT_EQ(big.ResolveKey(0x30), layout.dataOffsets[0]);
    EXPECT_EQ(big.ResolveKey(0x31), 0x31u);

    // The stored bytes at a data offset, never decompressed.
    ASSERT_TRUE(big.ReadEntryAt(layout.dataOffsets[2], out, &link));
    EXPECT_EQ(out, BlockChainWriter::Chain(TextLikeBytes(1000, 1), BlockKind::Lzo));
}

// The link flag takes precedence over the content: the stored bytes form a valid chain that would
// expand to 500 bytes, yet both read calls must hand back the chain itself. The second entry
// covers the other route, where data that is no chain and no link is returned as it is stored.
TEST(BigFile, LinksAreReturnedRawEvenWhenTheyLookLikeAChain) {
    TempFolder folder;
    const Bytes chain = BlockChainWriter::Chain(TextLikeBytes(500, 2), BlockKind::Lzo);
    BigWriter writer;
    writer.Entry(0x1, chain, /*link=*/true);
    writer.Entry(0x2, "plain bytes, not a chain");
    BigFile big;
    std::string error;
    ASSERT_TRUE(big.Open(writer.Write(folder / "a.bf"), error)) << error;
    Bytes out;
    bool link = false;
    ASSERT_TRUE(big.ReadEntry(0x1, out, &link));
    EXPECT_TRUE(link);
    EXPECT_EQ(out, chain);
    ASSERT_TRUE(big.ReadRawEntry(0x1, out));
    EXPECT_EQ(out, chain);
    ASSERT_TRUE(big.ReadEntry(0x2, out, &link));
    EXPECT_FALSE(link);
    EXPECT_EQ(out, TextBytes("plain bytes, not a chain"));
}

// The damage sits in the compressed data and not in the block headers, so the archive still opens
// and the fault only shows when the entry is read.
TEST(BigFile, DamagedChainFailsWithAnEmptyOutput) {
    TempFolder folder;
    Bytes chain = BlockChainWriter::Chain(TextLikeBytes(5000, 3), BlockKind::Lzo);
    chain.back() = 0x01; // the end marker becomes a far match before the start
    BigWriter writer;
    writer.Entry(0x1, chain);
    BigFile big;
    std::string error;
    ASSERT_TRUE(big.Open(writer.Write(folder / "a.bf"), error)) << error;
    // The old content must go too: after a failed read the vector is empty, not left at {1} and
    // not holding the part that was decoded before the fault.
    Bytes out = {1};
    EXPECT_FALSE(big.ReadEntry(0x1, out));
    EXPECT_TRUE(out.empty());
    out = {1};
    EXPECT_FALSE(big.ReadRawEntry(0x1, out));
    EXPECT_TRUE(out.empty());
}

TEST(BigFile, OneOutputVectorServesReadsOfEverySize) {
    TempFolder folder;
    // At 300000 bytes this needs at least three blocks, since a block holds at most 131072 raw
    // bytes. The small resource is 700 bytes, so moving between the two changes the size more than
    // four hundredfold.
    const Bytes large = TextLikeBytes(300000, 4);
    const Bytes small = RandomBytes(700, 5);
    BigWriter writer;
    writer.Entry(0x1, BlockChainWriter::Chain(large, BlockKind::Lzo));
    writer.Entry(0x2, small);
    writer.Entry(0x3, BlockChainWriter::Chain(large, BlockKind::Verbatim));
    writer.Entry(0x4, BlockChainWriter::Chain(small, BlockKind::TwoPass));
    BigFile big;
    std::string error;
    ASSERT_TRUE(big.Open(writer.Write(folder / "a.bf"), error)) << error;
    // Each read replaces what the vector held, whether the entry is larger or smaller than that.
    const struct {
        std::uint32_t key;
        // Refers to the vectors above without copying them, so those must outlive the table.
        const Bytes& resource;
    } reads[] = {{0x2, small}, {0x1, large}, {0x4, small}, {0x3, large}, {0x2, small}, {0x3, large}};
    // Declared outside the loop on purpose: the order small, large, small, large, small, large
    // makes every change of key either grow or shrink the same vector, and leftovers from the
    // previous read would show up in the comparison.
    Bytes out;
    for (const auto& read : reads) {
        SCOPED_TRACE(read.key);
        ASSERT_TRUE(big.ReadEntry(read.key, out));
        EXPECT_EQ(out, read.resource);
        ASSERT_TRUE(big.ReadRawEntry(read.key, out));
        EXPECT_EQ(out, read.resource);
    }
}

TEST(BigFile, LastEntryCutShortGivesTheBytesThatAreThere) {
    TempFolder folder;
    BigWriter writer;
    writer.Entry(0x1, "first");
    writer.Entry(0x2, "0123456789");
    // Built before any cut, so its size is the uncut length that both truncations below are
    // measured from.
    const BigLayout full = writer.Build();
    // Removes the last four of the ten data bytes of entry 0x2, while its size word still says 10.
    // The read then succeeds with the six bytes that remain, "012345".
    writer.TruncateTo(full.bytes.size() - 4);
    BigFile big;
    std::string error;
    ASSERT_TRUE(big.Open(writer.Write(folder / "a.bf"), error)) << error;
    Bytes out;
    ASSERT_TRUE(big.ReadEntry(0x2, out));
    EXPECT_EQ(out, TextBytes("012345"));
    ASSERT_TRUE(big.ReadRawEntry(0x2, out));
    EXPECT_EQ(out, TextBytes("012345"));
    ASSERT_TRUE(big.ReadEntry(0x1, out));
    EXPECT_EQ(out, TextBytes("first"));

    // Nothing at all after the size word fails.
    writer.TruncateTo(full.bytes.size() - 10);
    // Opens over the archive that is already open, with no Close in between. This time all ten
    // data bytes are cut and only the size word is left, which is a failure and not an empty
    // result.
    ASSERT_TRUE(big.Open(writer.Write(folder / "b.bf"), error)) << error;
    EXPECT_FALSE(big.ReadEntry(0x2, out));
    EXPECT_FALSE(big.ReadRawEntry(0x2, out));
}

// The size word is untrusted input, so the buffer has to be sized by what the file can still
// supply. The data returned would be right either way, which is why the capacity is checked as
// well.
TEST(BigFile, DamagedSizeWordReservesNoMoreThanTheFileHolds) {
    TempFolder folder;
    BigWriter writer;
    writer.Entry(0x1, "0123456789");
    BigLayout layout = writer.Build();
    // The last entry claims almost 2 GiB; the file holds ten bytes of it.
    layout.PatchU32(layout.dataOffsets[0], 0x7FFFFFF0);
    BigFile big;
    std::string error;
    ASSERT_TRUE(big.Open(layout.Write(folder / "a.bf"), error)) << error;
    Bytes out;
    ASSERT_TRUE(big.ReadEntry(0x1, out));
    EXPECT_EQ(out, TextBytes("0123456789"));
    // One MiB is a loose ceiling: far above the ten bytes needed, yet far below the 2147483632
    // bytes claimed.
    EXPECT_LT(out.capacity(), 1u << 20);
    Bytes raw;
    ASSERT_TRUE(big.ReadRawEntry(0x1, raw));
    EXPECT_EQ(raw, TextBytes("0123456789"));
    EXPECT_LT(raw.capacity(), 1u << 20);
}

// Both rows stay in the directory, but which of them a lookup by key finds is left open, so
// callers must not rely on either one.
TEST(BigFile, DuplicateKeysAreAllKept) {
    TempFolder folder;
    BigWriter writer;
    writer.Entry(0x7, "one");
    writer.Entry(0x7, "two");
    BigFile big;
    std::string error;
    ASSERT_TRUE(big.Open(writer.Write(folder / "a.bf"), error)) << error;
    EXPECT_EQ(big.Fat().size(), 2u);
    Bytes out;
    ASSERT_TRUE(big.ReadEntry(0x7, out));
    EXPECT_TRUE(out == TextBytes("one") || out == TextBytes("two"));
}

TEST(BigFile, EmptyDirectories) {
    TempFolder folder;
    // A bare 44-byte header with no descriptors opens while the file count is at most 44 / 8.
    for (const std::uint32_t fileCount : {0u, 5u}) {
        BigWriter writer;
        writer.DescriptorCount(0).FileCount(fileCount).TruncateTo(44);
        BigFile big;
        std::string error;
        ASSERT_TRUE(big.Open(writer.Write(folder / "a.bf"), error)) << error;
        EXPECT_TRUE(big.Fat().empty());
        EXPECT_TRUE(big.IsOpen());
    }
    // The other side of the limit: 44 / 8 is 5 in whole numbers, so a count of 5 passes above,
    // while 6 entries would need 48 bytes and are refused although no descriptor refers to them.
    BigWriter writer;
    writer.DescriptorCount(0).FileCount(6).TruncateTo(44);
    BigFile big;
    std::string error;
    EXPECT_FALSE(big.Open(writer.Write(folder / "a.bf"), error));
    EXPECT_EQ(error, "BIG archive counts exceed file size");
}

TEST(BigFile, DataOffsetBounds) {
    TempFolder folder;
    // The last four bytes of the file are the size word of an empty entry.
    for (const std::uint32_t back : {4u, 3u}) {
        BigWriter writer;
        writer.Entry(0x1, "abc");
        BigLayout layout = writer.Build();
        // Appends a size word of zero behind the last data, giving an empty entry that ends
        // exactly at the end of the file.
        layout.bytes.insert(layout.bytes.end(), 4, 0);
        const auto size = static_cast<std::uint32_t>(layout.bytes.size());
        // Points the table entry at that word. With back at 4 the whole word fits; with back at 3
        // only three bytes remain, so the size can't be read and Open refuses the archive.
        layout.PatchU32(layout.tableOffsets[0], size - back);
        BigFile big;
        std::string error;
        const bool opened = big.Open(layout.Write(folder / "a.bf"), error);
        if (back == 4) {
            ASSERT_TRUE(opened) << error;
            // A zero-length entry is a success with an empty vector, unlike the cut entry in the
            // earlier test, which fails.
            Bytes out = {9};
            EXPECT_TRUE(big.ReadEntry(0x1, out));
            EXPECT_TRUE(out.empty());
        } else {
            EXPECT_FALSE(opened);
            EXPECT_EQ(error, "BIG FAT entry offset exceeds archive bounds");
        }
    }
}

// One way to break an archive: apply edits the writer before the file is written, and message is
// the complete error text expected from it.
struct Damage {
    const char* message;
    std::function<void(BigWriter&)> apply;
};

TEST(BigFile, DamagedArchives) {
    TempFolder folder;
    // Each row starts from a valid archive with two entries, so its numbers are relative to that.
    // Unused makes three table slots against a file count of 2, for instance, and
    // DescriptorCount(2) promises a descriptor that the chain never reaches. Rows that could trip
    // an earlier check also adjust the related count, as the cyclic one does by raising the
    // descriptor count to 3.
    const Damage cases[] = {
        {"file too small for BIG header", [](BigWriter& w) { w.TruncateTo(43); }},
        {"archive has an encrypted FAT (BUG magic), not supported",
         [](BigWriter& w) { w.Magic(std::string("BUG\0", 4)); }},
        {"not a BIG archive (bad magic)", [](BigWriter& w) { w.Magic("BIGF"); }},
        {"unsupported BIG archive version 39", [](BigWriter& w) { w.Version(39); }},
        {"unsupported BIG archive version 4294967295", [](BigWriter& w) { w.Version(0xFFFFFFFF); }},
        {"BIG archive counts exceed file size", [](BigWriter& w) { w.DescriptorCount(100000); }},
        {"BIG archive counts exceed file size", [](BigWriter& w) { w.FileCount(0x7FFFFFFF); }},
        // The second descriptor points back at the first.
        {"cyclic BIG FAT chain", [](BigWriter& w) { w.NewDescriptor().Next(1, 68).DescriptorCount(3); }},
        {"truncated BIG FAT descriptor", [](BigWriter& w) { w.NewDescriptor().Next(0, 0x100000); }},
        // Enough room in the file, but more entries than the header's file count (the unused one counts).
        {"BIG FAT file table exceeds archive bounds", [](BigWriter& w) { w.Unused().FileCount(2); }},
        {"BIG FAT file table exceeds archive bounds", [](BigWriter& w) { w.TableOffset(0, 0x10000); }},
        {"BIG FAT file table exceeds archive bounds",
         [](BigWriter& w) { w.EntryCount(0, 3).FileCount(3).TruncateTo(90); }},
        {"BIG FAT entry offset exceeds archive bounds", [](BigWriter& w) { w.TableEntry(0x7FFFFFF0, 0x99); }},
        {"BIG FAT chain exceeds descriptor count",
         [](BigWriter& w) { w.NewDescriptor().DescriptorCount(1); }},
        {"incomplete BIG FAT chain", [](BigWriter& w) { w.DescriptorCount(2); }},
        {"incomplete BIG FAT chain", [](BigWriter& w) { w.NewDescriptor().Next(0, 67); }},
    };
    for (const Damage& damage : cases) {
        SCOPED_TRACE(damage.message);
        BigWriter writer;
        writer.Entry(0x1, "one");
        writer.Entry(0x2, "two");
        // Runs after the two entries are in place, because several rows alter the first descriptor
        // or add to its table.
        damage.apply(writer);
        const auto path = writer.Write(folder / "damaged.bf");

        // The archive that was open before is gone after a failed open.
        BigFile big;
        std::string error;
        // Opens a good archive first, so that the checks after the failed open show it was really
        // dropped and not that nothing was ever loaded.
        ASSERT_TRUE(big.Open(Healthy().Write(folder / "good.bf"), error));
        EXPECT_FALSE(big.Open(path, error));
        EXPECT_EQ(error, damage.message);
        EXPECT_FALSE(big.IsOpen());
        EXPECT_TRUE(big.Fat().empty());
        Bytes out;
        // Key 0x10 exists in the good archive but not in the damaged one, so a success here would
        // mean that the old archive was still being read.
        EXPECT_FALSE(big.ReadEntry(0x10, out));

        // The directory reader leaves its outputs as they were.
        Engine::Files::InputFile file;
        ASSERT_TRUE(file.Open(path));
        // Recognisable values, so that even a partly filled header or directory would be noticed
        // after the failure.
        BigFile::Header header{1, 2, 3, 4};
        std::vector<vur::Archive::FatEntry> fat = {{5, 6}};
        EXPECT_FALSE(vur::Archive::ReadBigDirectory(file, header, fat, error));
        EXPECT_EQ(error, damage.message);
        EXPECT_EQ(header.version, 1u);
        EXPECT_EQ(header.startWorldKey, 4u);
        ASSERT_EQ(fat.size(), 1u);
        EXPECT_EQ(fat[0].key, 5u);
    }
}

// Failures that come before any archive content is looked at: a path that doesn't exist, and an
// InputFile that was never opened and so has no size to report.
TEST(BigFile, OpenAndDirectoryFailuresOutsideTheFile) {
    TempFolder folder;
    BigFile big;
    std::string error;
    EXPECT_FALSE(big.Open(folder / "missing.bf", error));
    EXPECT_EQ(error, "failed to open file");

    Engine::Files::InputFile closed;
    BigFile::Header header;
    std::vector<vur::Archive::FatEntry> fat;
    EXPECT_FALSE(vur::Archive::ReadBigDirectory(closed, header, fat, error));
    EXPECT_EQ(error, "cannot determine BIG archive size");
}

// After Close the object must behave as if it had never been opened: the header is back to zero,
// and each way of reading reports failure or zero bytes.
TEST(BigFile, CloseForgetsEverything) {
    TempFolder folder;
    BigFile big;
    std::string error;
    const BigLayout layout = Healthy().Build();
    ASSERT_TRUE(big.Open(layout.Write(folder / "a.bf"), error));
    big.Close();
    EXPECT_FALSE(big.IsOpen());
    EXPECT_TRUE(big.Fat().empty());
    EXPECT_EQ(big.GetHeader().version, 0u);
    EXPECT_EQ(big.GetHeader().startWorldKey, 0u);
    Bytes out;
    EXPECT_FALSE(big.ReadEntry(0x10, out));
    // Uses an offset that was valid a moment ago, so the refusal comes from the closed state and
    // not from a bad offset.
    EXPECT_FALSE(big.ReadEntryAt(layout.dataOffsets[0], out));
    EXPECT_FALSE(big.ReadRawEntry(0x10, out));
    std::uint8_t buffer[4];
    EXPECT_EQ(big.ReadAt(0, buffer, 4), 0u);
    EXPECT_EQ(big.Read(4, buffer, 4), 0u);
}

} // namespace
