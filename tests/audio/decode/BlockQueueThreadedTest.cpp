/*
 * Tests reading byte ranges of an audio part, whether its data is held in memory or streamed from
 * a file. Streamed tests hold patterned content in a file or behind a pipe, wrap it with Streamed
 * and ask ReadPartBytes for a range through a BlockQueue. The first ask may only report Waiting,
 * so ReadWhenLoaded repeats it until the chunk reads finish, and Text then turns the bytes into a
 * string to compare with the pattern. Streamed tests need a live StreamReaderScope before they
 * read.
 */
#include "audio/decode/BlockQueue.h"

#include "support/StreamReaderKit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Engine::Audio::Decode;
using Engine::Audio::Assets::PartSource;
using Engine::Audio::Streaming::File;
using Engine::Audio::Streaming::ReaderSettings;
using namespace Karnwick::Testing;

namespace {

// Bytes whose every position is recognisable.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    // The i / 251 term shifts the pattern a little every 251 bytes. Without it the bytes would
    // repeat every 256 positions, and since a chunk is 32768 bytes, data from the wrong chunk
    // would look right.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

// Leaves residentData unset, so the bytes can only come through the file. The offset and size are
// not checked here, which lets tests build parts that run past the file's end.
PartSource Streamed(std::shared_ptr<File> file, std::uint64_t offset, std::uint32_t size) {
    PartSource source;
    source.streamFile = std::move(file);
    source.offset = offset;
    source.size = size;
    return source;
}

std::string Text(const PartBytes& read, std::size_t length) {
    // Null data gives an empty string, so a read without bytes fails the comparison instead of
    // reading through a null pointer.
    return read.data ? std::string(reinterpret_cast<const char*>(read.data), length) : std::string();
}

// Asks again until the read stops waiting, as the playback thread does pass after pass.
PartBytes ReadWhenLoaded(BlockQueue& queue, const PartSource& source, std::uint64_t offset,
                         std::uint64_t length) {
    PartBytes read;
    // The result of WaitUntil is dropped: if it gives up, the last read is returned still Waiting,
    // so callers check the status before using the data.
    WaitUntil([&] {
        read = ReadPartBytes(queue, source, offset, length);
        return read.status != StepStatus::Waiting;
    });
    return read;
}

TEST(PartBytes, ResidentPartsAreReadInPlaceWithinTheirBounds) {
    PartSource source;
    const std::string content = Pattern(40000);
    source.residentData = std::make_shared<const std::vector<std::uint8_t>>(content.begin(), content.end());
    // The part covers bytes 1000 to 38999 of 40000. The 1000 bytes behind it mean that a read
    // running past the part would still land inside the vector, so the refusals below test the
    // part's own bounds.
    source.offset = 1000;
    source.size = 38000;
    BlockQueue queue;
    const PartBytes read = ReadPartBytes(queue, source, 37990, 10);
    ASSERT_EQ(read.status, StepStatus::Done);
    EXPECT_EQ(read.data, source.residentData->data() + 1000 + 37990);
    // An empty read exactly at the end is Done with null data, so null alone does not mean
    // failure.
    const PartBytes empty = ReadPartBytes(queue, source, 38000, 0);
    EXPECT_EQ(empty.status, StepStatus::Done);
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_EQ(ReadPartBytes(queue, source, 0, ChunkBytes).status, StepStatus::Done);

    // Each row breaks one rule. 37990 + 11 is 38001, one past the part, and an offset of 2001 puts
    // the part's end at 40001, one past the data, so it is refused even though the byte asked for
    // exists.
    struct Case {
        const char* what;
        std::function<void(PartSource&)> change;
        std::uint64_t offset;
        std::uint64_t length;
    } const refused[] = {
        {"an offset past the part", [](PartSource&) {}, 38001, 0},
        {"a length past the part", [](PartSource&) {}, 37990, 11},
        {"more than a chunk", [](PartSource&) {}, 0, ChunkBytes + 1},
        {"a part past its data", [](PartSource& s) { s.offset = 2001; }, 0, 1},
        {"no bytes at all", [](PartSource& s) { s.residentData.reset(); }, 0, 1},
    };
    for (const Case& c : refused) {
        // Each case changes its own copy, so one row's damage does not carry over into the next.
        PartSource broken = source;
        c.change(broken);
        EXPECT_EQ(ReadPartBytes(queue, broken, c.offset, c.length).status, StepStatus::Invalid) << c.what;
    }
    EXPECT_EQ(queue.EntryCount(), 0u) << "resident parts queue no reads";
}

// Ten bytes at 32763 are the last five of chunk 0 and the first five of chunk 1: the read waits until
// both chunk reads have completed, then joins them.
TEST(PartBytesThreaded, AReadAcrossAChunkBoundaryWaitsForBothChunks) {
    TempFolder folder;
    // Locals are destroyed in reverse order, so the reader goes before the folder whose files it
    // reads.
    StreamReaderScope reader;
    const std::string content = Pattern(70000);
    BlockingAudioFile pipe(folder.Path(), content.size());
    const PartSource source = Streamed(pipe.File(), 0, static_cast<std::uint32_t>(content.size()));
    BlockQueue queue;
    EXPECT_EQ(ReadPartBytes(queue, source, 32763, 10).status, StepStatus::Waiting);
    ASSERT_TRUE(pipe.Release(content));
    // The chunk was already queued by the read above, so this returns that request. The count of
    // two at the end shows that neither this call nor the repeated reads added entries.
    const auto first = queue.Fetch(source, 0);
    ASSERT_TRUE(first);
    ASSERT_TRUE(WaitUntil([&] { return first->Done(); }));
    const PartBytes read = ReadWhenLoaded(queue, source, 32763, 10);
    ASSERT_EQ(read.status, StepStatus::Done);
    EXPECT_EQ(Text(read, 10), content.substr(32763, 10));
    EXPECT_EQ(read.data, queue.Scratch().data());
    EXPECT_EQ(queue.EntryCount(), 2u);
}

// Chunks are aligned to the part, not to the file; a read inside one chunk points into the read itself.
TEST(PartBytesThreaded, ChunksStartAtThePartsStart) {
    TempFolder folder;
    StreamReaderScope reader;
    const std::string content = Pattern(80000);
    const auto file = std::make_shared<File>(folder.Write("part.bin", content), content.size());
    const PartSource source = Streamed(file, 100, 70000);
    BlockQueue queue;
    // Chunk 1 starts at file byte 100 + 32768 = 32868, so this read needs both chunks. Were chunks
    // aligned to the file, the same ten bytes would lie inside a single one.
    const PartBytes joined = ReadWhenLoaded(queue, source, 32763, 10);
    ASSERT_EQ(joined.status, StepStatus::Done);
    EXPECT_EQ(Text(joined, 10), content.substr(100 + 32763, 10));
    const PartBytes inside = ReadWhenLoaded(queue, source, 32768 + 5, 20);
    ASSERT_EQ(inside.status, StepStatus::Done);
    EXPECT_EQ(Text(inside, 20), content.substr(100 + 32768 + 5, 20));
    EXPECT_NE(inside.data, queue.Scratch().data());
    // Chunk 2 starts at 65536 and is cut short at the part's end, leaving 4464 bytes; these are
    // its last ten.
    const PartBytes last = ReadWhenLoaded(queue, source, 69990, 10);
    ASSERT_EQ(last.status, StepStatus::Done);
    EXPECT_EQ(Text(last, 10), content.substr(100 + 69990, 10));

    EXPECT_FALSE(queue.Fetch(source, 70000)) << "past the part";
    // 10001 + 70000 is 80001, one byte more than the file holds. The whole part is refused, even
    // for its first chunk, and the read below reports Invalid so that nobody keeps waiting for it.
    EXPECT_FALSE(queue.Fetch(Streamed(file, 10001, 70000), 0)) << "past the file";
    EXPECT_EQ(ReadPartBytes(queue, Streamed(file, 10001, 70000), 0, 1).status, StepStatus::Invalid);
}

TEST(PartBytesThreaded, AFifthChunkDropsTheOldest) {
    TempFolder folder;
    StreamReaderScope reader;
    const std::string content = Pattern(5 * ChunkBytes);
    const auto file = std::make_shared<File>(folder.Write("part.bin", content), content.size());
    const PartSource source = Streamed(file, 0, static_cast<std::uint32_t>(content.size()));
    BlockQueue queue;
    // Holding every request keeps the dropped one alive, so its address cannot be reused and the
    // pointer comparisons below stay meaningful.
    std::vector<std::shared_ptr<Engine::Audio::Streaming::Request>> requests;
    for (std::uint64_t k = 0; k < 5; ++k)
        requests.push_back(queue.Fetch(source, k * ChunkBytes + 1));
    EXPECT_EQ(queue.EntryCount(), BlockQueue::MaxEntries);
    // The request was made at ChunkBytes + 1 and is found again at ChunkBytes: any offset within a
    // chunk leads to the same entry.
    EXPECT_EQ(queue.Fetch(source, ChunkBytes), requests[1]) << "chunk 1 is still held";
    EXPECT_NE(queue.Fetch(source, 0), requests[0]) << "chunk 0 was dropped and is read again";
    EXPECT_EQ(queue.EntryCount(), BlockQueue::MaxEntries);

    // Prefetch queues the chunk after the offset's as well.
    BlockQueue ahead;
    // Offset 3 * ChunkBytes + 9 lies in chunk 3, so chunks 3 and 4 are queued. The part ends with
    // chunk 4, so the next call has nothing to add.
    ahead.Prefetch(source, 3 * ChunkBytes + 9);
    EXPECT_EQ(ahead.EntryCount(), 2u);
    ahead.Prefetch(source, 4 * ChunkBytes + 9);
    EXPECT_EQ(ahead.EntryCount(), 2u) << "chunk 4 is held and is the last";
}

TEST(PartBytesThreaded, AReadRefusedByAFullReaderWaitsAndIsAskedAgain) {
    TempFolder folder;
    StreamReaderScope reader(ReaderSettings{1, 0x100000, 0x10000});
    const std::string content = Pattern(1000);
    BlockingAudioFile pipe(folder.Path(), content.size());
    // Must be queued before the part's read: it stays unfinished until the pipe is released and
    // keeps the reader full meanwhile.
    const auto busy = Engine::Audio::Streaming::QueueRead(pipe.File(), 0, 1000);
    const auto file = std::make_shared<File>(folder.Write("part.bin", content), content.size());
    const PartSource source = Streamed(file, 0, 1000);
    BlockQueue queue;
    // A refusal is reported as Waiting, not Invalid, so the caller simply asks again and the read
    // is queued once there is room.
    EXPECT_EQ(ReadPartBytes(queue, source, 0, 10).status, StepStatus::Waiting);
    EXPECT_EQ(queue.EntryCount(), 0u) << "a refused read is not kept";
    ASSERT_TRUE(pipe.Release(content));
    ASSERT_TRUE(WaitUntil([&] { return busy->Done(); }));
    const PartBytes read = ReadWhenLoaded(queue, source, 0, 10);
    ASSERT_EQ(read.status, StepStatus::Done);
    EXPECT_EQ(Text(read, 10), content.substr(0, 10));

    // A read that fails makes the bytes invalid.
    const auto missing = std::make_shared<File>(folder / "missing.bin", 1000);
    // The file is never written, but its stated size of 1000 lets the bounds check pass, so the
    // failure comes from the read itself.
    EXPECT_EQ(ReadWhenLoaded(queue, Streamed(missing, 0, 1000), 0, 10).status, StepStatus::Invalid);
}

} // namespace
