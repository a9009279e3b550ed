#include "archive/ReadAhead.h"

#include "core/LoadHooks.h"
#include "support/BigWriter.h"
#include "support/BlockChainWriter.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

using namespace Karnwick::Testing;
using vur::Archive::BigFile;
using State = vur::Archive::BigFile::StreamingState;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t Block = State::BlockSize;

// A generated archive of several MiB: a large entry that crosses many blocks between small ones.
class ThreadedReadAhead : public ::testing::Test {
protected:
    void SetUp() override {
        BigWriter writer;
        writer.Entry(0x1, "small entry in the first block");
        big = RandomBytes(5 * 1024 * 1024 + 12345, 77);
        writer.Entry(0x2, big);
        writer.Entry(0x3, BlockChainWriter::Chain(TextLikeBytes(400000, 5), BlockKind::Lzo));
        layout = writer.Build();
        path = layout.Write(folder / "tovrin.bf");
        std::string error;
        ASSERT_TRUE(archive.Open(path, error)) << error;
        archive.EnableStreaming().Start(path);
        ASSERT_TRUE(state().HasStream());
    }

    State& state() { return *archive.Streaming(); }
    Bytes FileBytes(std::size_t offset, std::size_t n) const {
        return Bytes(layout.bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                     layout.bytes.begin() + static_cast<std::ptrdiff_t>(offset + n));
    }

    TempFolder folder;
    Bytes big;
    BigLayout layout;
    std::filesystem::path path;
    BigFile archive;
};

TEST_F(ThreadedReadAhead, RandomChunksMatchThePlainFile) {
    std::mt19937 random(3);
    for (int round = 0; round < 6; ++round) {
        // Ranges that start in the middle of a block and end anywhere, the last one at the file's end.
        const auto size = static_cast<std::uint32_t>(layout.bytes.size());
        const std::uint32_t offset = round == 0 ? 0 : random() % (size - 1000);
        const std::uint32_t length = round == 5 ? size - offset : 1 + random() % (size - offset);
        SCOPED_TRACE(offset);
        state().Position(offset, length);
        EXPECT_TRUE(archive.IsStreamingAt(offset));
        Bytes got;
        while (got.size() < length) {
            const std::uint32_t left = length - static_cast<std::uint32_t>(got.size());
            const std::uint32_t maximum = std::min<std::uint32_t>(left, 1 + random() % (700 * 1024));
            const std::uint32_t minimum = 1 + random() % maximum;
            Bytes chunk(maximum);
            const std::uint32_t n = archive.Read(minimum, chunk.data(), maximum);
            ASSERT_GE(n, minimum);
            ASSERT_LE(n, maximum);
            got.insert(got.end(), chunk.begin(), chunk.begin() + n);
        }
        EXPECT_EQ(got, FileBytes(offset, length));
        // Reading exactly the remaining bytes ends the range and gives the budget back.
        EXPECT_FALSE(state().IsActive());
        EXPECT_FALSE(archive.IsStreamingAt(offset));
        EXPECT_EQ(state().Budget(), State::InitialBudget);
        std::uint8_t byte;
        EXPECT_EQ(archive.Read(1, &byte, 1), 0u);
    }
}

TEST_F(ThreadedReadAhead, EntriesReadThroughTheCache) {
    const std::uint32_t offset = layout.dataOffsets[1];
    state().Position(offset, 4 + static_cast<std::uint32_t>(big.size()));
    Bytes out;
    bool link = true;
    ASSERT_TRUE(archive.ReadEntryAt(offset, out, &link));
    EXPECT_FALSE(link);
    EXPECT_EQ(out, big);
    EXPECT_FALSE(state().IsActive());

    // ReadEntry goes through the cache when the stream stands at the entry, and decompresses.
    const std::uint32_t chain = layout.dataOffsets[2];
    state().Position(chain, static_cast<std::uint32_t>(layout.bytes.size()) - chain);
    ASSERT_TRUE(archive.ReadEntry(0x3, out));
    EXPECT_EQ(out, TextLikeBytes(400000, 5));
}

TEST_F(ThreadedReadAhead, CachedBlocksAreNotReadAgain) {
    const std::uint32_t offset = 3 * Block + 100;
    const std::uint32_t length = 2 * Block;
    Bytes first(length), second(length);
    state().Position(offset, length);
    ASSERT_EQ(archive.Read(length, first.data(), length), length);
    const std::uint64_t reads = state().BlockReads();
    EXPECT_GE(reads, 3u);
    state().Position(offset, length);
    ASSERT_EQ(archive.Read(length, second.data(), length), length);
    EXPECT_EQ(state().BlockReads(), reads);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, FileBytes(offset, length));
}

TEST_F(ThreadedReadAhead, ZeroMinimumAndStoppedStateReadNothing) {
    std::uint8_t buffer[16];
    state().Position(0, 16);
    EXPECT_EQ(archive.Read(0, buffer, 16), 0u);
    state().Stop();
    EXPECT_FALSE(state().HasStream());
    EXPECT_EQ(archive.Read(1, buffer, 16), 0u);
    EXPECT_FALSE(archive.IsStreamingAt(0));
    state().Position(0, 16); // positioning a stopped state does nothing
    EXPECT_FALSE(archive.IsStreamingAt(0));
    // Started again, it serves reads again.
    state().Start(path);
    state().Position(0, 16);
    EXPECT_EQ(archive.Read(16, buffer, 16), 16u);
    EXPECT_EQ(Bytes(buffer, buffer + 16), FileBytes(0, 16));
}

TEST_F(ThreadedReadAhead, ReadsPastTheFileEndFailInsteadOfWaiting) {
    // The range claims more bytes than the file has: the last block is short, not failed, and the read
    // returns what there is.
    const auto size = static_cast<std::uint32_t>(layout.bytes.size());
    const std::uint32_t offset = size - 1000;
    state().Position(offset, 5000);
    Bytes out(5000);
    EXPECT_EQ(archive.Read(5000, out.data(), 5000), 1000u);
    out.resize(1000);
    EXPECT_EQ(out, FileBytes(offset, 1000));
    EXPECT_EQ(archive.Read(1, out.data(), 1), 0u);

    // A 32-bit end at or before the start gets no blocks.
    state().Position(0x1000, 0xFFFFFFFFu);
    EXPECT_EQ(archive.Read(1, out.data(), 1), 0u);
    state().ResetStream();
    EXPECT_EQ(state().Budget(), State::InitialBudget);
}

TEST_F(ThreadedReadAhead, FailedBlockReadEndsTheRead) {
    // The file shrinks under the running reader: blocks past the new end come back short and failed.
    std::filesystem::resize_file(path, 2 * Block + 10);
    state().Position(0, 4 * Block);
    Bytes out(4 * Block);
    const std::uint32_t n = archive.Read(4 * Block, out.data(), 4 * Block);
    EXPECT_LT(n, 4 * Block);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), FileBytes(0, n));
    EXPECT_EQ(archive.Read(1, out.data(), 1), 0u);
    state().ResetStream();
    EXPECT_EQ(state().Budget(), State::InitialBudget);
}

TEST_F(ThreadedReadAhead, PumpHookRunsWhileReading) {
    static std::atomic<int> pumps{0};
    pumps = 0;
    Engine::Core::LoadingScreen::ThreadHooks().pump = [] { ++pumps; };
    state().Position(0, 3 * Block);
    Bytes out(3 * Block);
    EXPECT_EQ(archive.Read(3 * Block, out.data(), 3 * Block), 3 * Block);
    Engine::Core::LoadingScreen::ThreadHooks().pump = nullptr;
    EXPECT_GE(pumps.load(), 1);
}

TEST_F(ThreadedReadAhead, StopAndDestroyAtAwkwardMoments) {
    // Right after positioning, with block reads queued and running.
    state().Position(0, 6 * 1024 * 1024);
    state().Stop();
    EXPECT_FALSE(state().HasStream());
    EXPECT_EQ(state().Budget(), State::InitialBudget);

    // Start over a running reader, then close the archive in the middle of a range.
    state().Start(path);
    state().Start(path);
    state().Position(Block / 2, 4 * Block);
    Bytes out(Block);
    const std::uint32_t n = archive.Read(100, out.data(), Block);
    ASSERT_GE(n, 100u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), FileBytes(Block / 2, n));
    archive.Close();
    EXPECT_FALSE(state().HasStream());
    EXPECT_EQ(archive.Read(1, out.data(), 1), 0u);

    // A stop from another thread ends a read that waits.
    std::string error;
    ASSERT_TRUE(archive.Open(path, error)) << error;
    state().Start(path);
    std::atomic<bool> done{false};
    std::uint64_t total = 0;
    std::thread consumer([&] {
        state().Position(0, 0xFFFFFFF0u - 1);
        Bytes buffer(Block);
        for (int i = 0; i < 100000; ++i) {
            const std::uint32_t n = archive.Read(Block, buffer.data(), Block);
            total += n;
            if (n < Block)
                break;
        }
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    state().Stop();
    consumer.join();
    EXPECT_TRUE(done.load());
    EXPECT_LE(total, layout.bytes.size());

    // Destroying the archive with a range in flight.
    auto other = std::make_unique<BigFile>();
    ASSERT_TRUE(other->Open(path, error));
    other->EnableStreaming().Start(path);
    other->Streaming()->Position(0, 5 * 1024 * 1024);
    other.reset();
}

TEST(ThreadedReadAheadStart, UnreadableFileLeavesTheStateStopped) {
    TempFolder folder;
    State state;
    state.Start(folder / "missing.bf");
    EXPECT_FALSE(state.HasStream());
    std::uint8_t byte;
    EXPECT_EQ(state.Read(1, &byte, 1), 0u);
    state.Destroy();
}

} // namespace
