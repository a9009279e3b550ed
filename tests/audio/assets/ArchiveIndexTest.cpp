/*
 * Reads audio archive indexes, each a FAT file describing byte ranges in a BIG file, and checks
 * the resulting map from names to extents. Every faulty index is read into an archive that already
 * has content, because a failed read must leave that content alone while a good one replaces it.
 * Generated files cover record faults and name folding, and a handwritten one reaches the size
 * limit.
 */
#include "audio/assets/Archive.h"

#include "support/AudioArchiveWriter.h"
#include "support/ByteWriter.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>

using namespace Engine::Audio::Assets;
using namespace Karnwick::Testing;

namespace {

// An archive read from a good index first, so that a failed read shows it keeps what it had.
Archive ReadBefore(const TempFolder& folder) {
    // This entry is the witness in the cases below: it must survive a failed read and be gone
    // after a successful one.
    AudioArchiveWriter before;
    before.Entry("kept.wav", "kept");
    const auto [fat, big] = before.Write(folder.Path(), "before");
    Archive archive;
    std::string error;
    EXPECT_TRUE(ReadArchiveIndex(archive, fat, big, error)) << error;
    return archive;
}

TEST(AudioArchiveIndex, RecordsAndTheirFaults) {
    // A record has a 20-byte header and then its name with a closing zero. 19 bytes therefore cut
    // the header itself, while 22 leave it whole with only 2 of the 6 bytes of "a.wav". The
    // numbers given to the delta calls are the record's index and the change to its field.
    struct Case {
        const char* what;
        std::function<void(AudioArchiveWriter&)> write;
        const char* error; // "" for a good index
        std::size_t entries;
    } const cases[] = {
        {"no records", [](AudioArchiveWriter&) {}, "", 0},
        {"two records", [](AudioArchiveWriter& w) { w.Entry("a.wav", "aa").Entry("B\\c.wav", "ccc"); }, "",
         2},
        {"19 bytes", [](AudioArchiveWriter& w) { w.Entry("a.wav", "aa").TruncateFatTo(19); },
         "Truncated audio FAT record", 0},
        {"a record cut in its name", [](AudioArchiveWriter& w) { w.Entry("a.wav", "aa").TruncateFatTo(22); },
         "Invalid audio FAT extent", 0},
        {"self offset one too far",
         [](AudioArchiveWriter& w) { w.Entry("a.wav", "aa").Entry("b.wav", "b").SelfOffsetDelta(1, 1); },
         "Invalid audio FAT extent", 0},
        {"self offset one short",
         [](AudioArchiveWriter& w) { w.Entry("a.wav", "aa").SelfOffsetDelta(0, -1); },
         "Invalid audio FAT extent", 0},
        {"extent ending at the BIG's end", [](AudioArchiveWriter& w) { w.Entry("a", "x").Entry("b", "yz"); },
         "", 2},
        {"extent one byte past the BIG",
         [](AudioArchiveWriter& w) { w.Entry("a", "x").Entry("b", "yz").SizeDelta(1, 1); },
         "Invalid audio FAT extent", 0},
        {"a zero byte inside the name", [](AudioArchiveWriter& w) { w.Entry("ab.wav", "x").InnerNul(0, 1); },
         "Invalid audio FAT name", 0},
        {"the empty name", [](AudioArchiveWriter& w) { w.Entry("", "x"); }, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        // Each case starts again from a freshly filled archive, so no result depends on the case
        // before it.
        Archive archive = ReadBefore(folder);
        AudioArchiveWriter writer;
        c.write(writer);
        const auto [fat, big] = writer.Write(folder.Path(), "case");
        std::string error;
        const bool read = ReadArchiveIndex(archive, fat, big, error);
        EXPECT_EQ(read, *c.error == '\0');
        if (!read) {
            EXPECT_EQ(error, c.error);
            ASSERT_EQ(archive.Entries().size(), 1u);
            // The capitals also show that lookups in the retained archive still fold case.
            EXPECT_TRUE(archive.Find("KEPT.WAV"));
            continue;
        }
        EXPECT_EQ(archive.Entries().size(), c.entries);
        // The new index takes the place of the old one; the two are not merged, even when the new
        // one has no records.
        EXPECT_FALSE(archive.Find("kept.wav"));
    }
}

TEST(AudioArchiveIndex, ExtentsShareTheBigAndNamesFoldCaseAndSeparators) {
    TempFolder folder;
    AudioArchiveWriter writer;
    writer.Entry("Sound\\English\\Line.WAV", "first")
        .Entry("sound/english/line.wav", "second")
        .Entry("sound/\xC9t\xE9.wav", "bytes above 127 stay");
    const AudioArchiveFiles files = writer.Build();
    const auto [fat, big] = files.Write(folder.Path(), "Sound/Sound");
    Archive archive;
    std::string error;
    ASSERT_TRUE(ReadArchiveIndex(archive, fat, big, error)) << error;
    // Three records give two entries, because the first two names become equal once case and
    // separators are folded.
    ASSERT_EQ(archive.Entries().size(), 2u);

    // The two spellings are one key; the first record's extent stays.
    for (const char* name : {"sound/english/line.wav", "SOUND\\ENGLISH\\LINE.WAV"}) {
        const std::optional<Extent> found = archive.Find(name);
        ASSERT_TRUE(found) << name;
        EXPECT_EQ(found->offset, files.dataOffsets[0]);
        // "first" has 5 bytes and "second" has 6, so the size tells which of the two records was
        // kept.
        EXPECT_EQ(found->size, 5u);
        EXPECT_FALSE(found->resident);
        ASSERT_TRUE(found->file);
        EXPECT_EQ(found->file->path, big);
        EXPECT_EQ(found->file->size, files.big.size());
    }
    const std::optional<Extent> accented = archive.Find("SOUND/\xC9t\xE9.wav");
    ASSERT_TRUE(accented);
    // Both extents refer to the same file object, not to two descriptions with equal contents.
    EXPECT_EQ(accented->file, archive.Find("sound/english/line.wav")->file);
    // Only ASCII letters fold.
    EXPECT_FALSE(archive.Find("sound/\xE9t\xE9.wav"));
}

TEST(AudioArchiveIndex, TheIndexSizeLimitAndMissingFiles) {
    TempFolder folder;
    // One record whose name fills an index of exactly the limit, written in pieces.
    const std::uint32_t nameLength = static_cast<std::uint32_t>(MaxArchiveIndexBytes - 20);
    const std::filesystem::path fat = folder / "largest.FAT";
    const std::filesystem::path big = folder.Write("largest.BIG", "x");
    {
        // The inner block destroys the stream, which flushes and closes it, before the file's size
        // is checked below.
        std::ofstream out(fat, std::ios::binary);
        const std::vector<std::uint8_t> head =
            ByteWriter().U32(0).U32(0).U32(1).U32(0).U32(nameLength).Take();
        out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
        const std::string piece(1 << 16, 'n');
        // Writes one byte less than the name length, in pieces of at most 65536 bytes, so that the
        // closing zero completes the count. The last piece is cut to what is left.
        for (std::uint32_t left = nameLength - 1; left > 0;) {
            const std::uint32_t n = std::min<std::uint32_t>(left, static_cast<std::uint32_t>(piece.size()));
            out.write(piece.data(), n);
            left -= n;
        }
        out.put('\0');
    }
    ASSERT_EQ(std::filesystem::file_size(fat), MaxArchiveIndexBytes);
    Archive archive;
    std::string error;
    ASSERT_TRUE(ReadArchiveIndex(archive, fat, big, error)) << error;
    ASSERT_EQ(archive.Entries().size(), 1u);
    // The closing zero is counted in the stored length but is not part of the key.
    EXPECT_EQ(archive.Entries().begin()->first.size(), nameLength - 1);
    EXPECT_EQ(archive.Entries().begin()->second.size, 1u);

    // One byte more is refused before anything is read.
    std::filesystem::resize_file(fat, MaxArchiveIndexBytes + 1);
    const std::string limit = "Cannot open audio FAT/BIG or FAT exceeds the metadata limit";
    EXPECT_FALSE(ReadArchiveIndex(archive, fat, big, error));
    EXPECT_EQ(error, limit);
    std::filesystem::remove(fat);

    const auto [smallFat, smallBig] = AudioArchiveWriter().Entry("a", "x").Write(folder.Path(), "small");
    // The last pair gives a directory as the BIG file. It exists but cannot serve as one, and it
    // gets the same message as a missing file.
    for (const auto& [fatPath, bigPath] :
         {std::pair{folder / "absent.FAT", smallBig}, std::pair{smallFat, folder / "absent.BIG"},
          std::pair{smallFat, folder.Path()}}) {
        // Without this the message left by the previous failure would satisfy the comparison
        // below.
        error.clear();
        EXPECT_FALSE(ReadArchiveIndex(archive, fatPath, bigPath, error));
        EXPECT_EQ(error, limit);
    }
    EXPECT_EQ(archive.Entries().size(), 1u); // still the archive read first
}

} // namespace
