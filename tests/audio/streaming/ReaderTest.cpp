/*
 * Checks the streaming reader, which takes file reads from a queue and serves them in order while
 * the caller goes on. QueueRead hands back a shared request at once: a refused one has already
 * failed, an accepted one has to be waited for before its result and bytes are read. The reader is
 * one shared instance with limits on the number of requests, the bytes in flight and the bytes of
 * a single request, so a scope object starts and stops it in each test. Where timing matters, a
 * blocking file holds a read open until the test releases it.
 */
#include "audio/streaming/Reader.h"

#include "support/StreamReaderKit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace Engine::Audio::Streaming;
using namespace Karnwick::Testing;

namespace {

// The size is what the caller declares and is not measured here. Tests use that to describe a file
// as longer than it is, or one that does not exist.
std::shared_ptr<File> FileOf(const std::filesystem::path& path, std::uint64_t size) {
    return std::make_shared<File>(path, size);
}

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Needed before reading the result of an accepted request. Refusals are settled when QueueRead
// returns, so some checks below read them directly.
bool Settled(const std::shared_ptr<Request>& request) {
    return WaitUntil([&] { return request->Done(); });
}

TEST(StreamReaderThreaded, StartsOnlyWithSoundLimitsAndKeepsTheRunningOnes) {
    EXPECT_FALSE(QueryReaderStatus().running);
    struct Case {
        const char* what;
        // The three settings are the number of requests, the bytes in flight and the bytes of one
        // request. The last must not exceed the second, so 101 against 100 is refused.
        ReaderSettings settings;
    } const refused[] = {
        {"no requests", {0, 0x4000000, 0x2000000}},
        {"no request bytes", {1024, 0x4000000, 0}},
        {"a request above the queue", {1024, 100, 101}},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(StartReader(c.settings)) << c.what;
        EXPECT_FALSE(QueryReaderStatus().running) << c.what;
    }
    TempFolder folder;
    // With 200 bytes in the file, the read of 101 below is in range, and only the request limit
    // can refuse it.
    const auto file = FileOf(folder.Write("data.bin", std::string(200, 'd')), 200);
    {
        StreamReaderScope reader(ReaderSettings{8, 100, 100});
        EXPECT_TRUE(QueryReaderStatus().running);
        // Starting again with the same settings succeeds. Other settings are refused, and the
        // running reader keeps its own.
        EXPECT_TRUE(StartReader(ReaderSettings{8, 100, 100}));
        EXPECT_FALSE(StartReader(ReaderSettings{8, 1000, 200}));
        // The running limit still refuses a read of 101 bytes.
        EXPECT_EQ(QueueRead(file, 0, 101)->result, RequestResult::TooLarge);
    }
    EXPECT_FALSE(QueryReaderStatus().running);
}

TEST(StreamReaderThreaded, ReadsAndRefusals) {
    TempFolder folder;
    const std::string content = "0123456789abcdef";
    const std::filesystem::path path = folder.Write("data.bin", content);
    const auto file = FileOf(path, content.size());

    // No reader runs yet, so the request comes back already settled as Stopped.
    EXPECT_EQ(QueueRead(file, 0, 4)->result, RequestResult::Stopped);
    StreamReaderScope reader(ReaderSettings{16, 64, 32});
    // An offset equal to the size is valid for 0 bytes, but 10 + 7 = 17 passes the end of 16.
    // Declaring the same file as 100 bytes lets a read get past the range check: 33 bytes then
    // meet the limit of 32, and 20 bytes from offset 10 fail only when the reader finds the file
    // too short.
    struct Case {
        const char* what;
        std::shared_ptr<File> file;
        std::uint64_t offset;
        std::uint32_t size;
        RequestResult result;
        std::string bytes;
    } const cases[] = {
        {"a read inside", file, 3, 5, RequestResult::Ok, "34567"},
        {"the whole file", file, 0, 16, RequestResult::Ok, content},
        {"0 bytes at the end", file, 16, 0, RequestResult::Ok, ""},
        {"no file", nullptr, 0, 1, RequestResult::InvalidRange, ""},
        {"an offset past the end", file, 17, 0, RequestResult::InvalidRange, ""},
        {"one byte past the end", file, 10, 7, RequestResult::InvalidRange, ""},
        {"above the request limit", FileOf(path, 100), 0, 33, RequestResult::TooLarge, ""},
        {"a file that cannot be opened", FileOf(folder / "absent.bin", 8), 0, 4, RequestResult::ReadFailed,
         ""},
        {"a file shorter than it was", FileOf(path, 100), 10, 20, RequestResult::ReadFailed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<Request> request = QueueRead(c.file, c.offset, c.size);
        ASSERT_TRUE(request);
        // Waiting for each request before queueing the next keeps at most one in flight, which the
        // peak count below relies on.
        ASSERT_TRUE(Settled(request));
        EXPECT_EQ(request->result, c.result);
        EXPECT_EQ(request->State(),
                  c.result == RequestResult::Ok ? RequestState::Completed : RequestState::Failed);
        if (c.result == RequestResult::Ok)
            EXPECT_EQ(request->bytes, Bytes(c.bytes));
    }
    const ReaderStatus status = QueryReaderStatus();
    EXPECT_EQ(status.inFlightCount, 0u);
    EXPECT_EQ(status.inFlightBytes, 0u);
    EXPECT_EQ(status.peakCount, 1u);
    // The largest accepted read is the 20 bytes from the short file; it counts although it failed.
    // The refused 33 bytes never entered the total.
    EXPECT_EQ(status.peakBytes, 20u);
    // Range and size refusals are not counted here. The count goes up when the queue is full, as
    // the next test shows.
    EXPECT_EQ(status.rejected, 0u);
}

TEST(StreamReaderThreaded, AFullQueueFirstDropsAbandonedReads) {
    TempFolder folder;
    const auto data = FileOf(folder.Write("data.bin", std::string(64, 'x')), 64);
    StreamReaderScope reader;
    BlockingAudioFile blocking(folder.Path(), 16);
    const std::shared_ptr<Request> first = QueueRead(blocking.File(), 0, 16);
    // An empty queue means the reader has taken the first read and is held in it, so nothing
    // queued from here on can be served before the release.
    ASSERT_TRUE(WaitUntil([] { return QueryReaderStatus().queueLength == 0; }));

    // The read in progress plus 1023 waiting reads fill the budget of 1024.
    std::vector<std::shared_ptr<Request>> waiting;
    // Offsets run from 0 to 59, so a read of 4 bytes ends at 63 at most, inside the 64 bytes of
    // the file.
    for (int k = 0; k < 1023; ++k)
        waiting.push_back(QueueRead(data, static_cast<std::uint64_t>(k % 60), 4));
    EXPECT_EQ(QueryReaderStatus().inFlightCount, 1024u);
    const std::shared_ptr<Request> refused = QueueRead(data, 0, 4);
    EXPECT_EQ(refused->State(), RequestState::Failed);
    EXPECT_EQ(refused->result, RequestResult::QueueFull);
    EXPECT_EQ(QueryReaderStatus().rejected, 1u);

    // Abandoning one waiting read makes room for the next.
    waiting[500].reset();
    const std::shared_ptr<Request> accepted = QueueRead(data, 8, 4);
    EXPECT_EQ(accepted->State(), RequestState::Queued);
    ReaderStatus status = QueryReaderStatus();
    // Still 1024: one abandoned read left and one new read came in. The bytes are the 16 being
    // read plus 1022 older reads and the new one, 4 each, which makes 4108.
    EXPECT_EQ(status.inFlightCount, 1024u);
    EXPECT_EQ(status.peakCount, 1024u);
    EXPECT_EQ(status.inFlightBytes, 16u + 1023u * 4u);

    // Released, the reader serves the rest in order.
    ASSERT_TRUE(blocking.Release(std::string(16, 'p')));
    // This request was queued last and reads are served in order, so once it settles all the
    // others have too and need no wait of their own.
    ASSERT_TRUE(Settled(accepted));
    EXPECT_EQ(first->bytes, Bytes(std::string(16, 'p')));
    for (const auto& request : waiting)
        if (request)
            EXPECT_EQ(request->State(), RequestState::Completed);
    EXPECT_EQ(accepted->bytes, Bytes("xxxx"));
    status = QueryReaderStatus();
    EXPECT_EQ(status.inFlightCount, 0u);
    EXPECT_EQ(status.inFlightBytes, 0u);
}

TEST(StreamReaderThreaded, AnAbandonedReadFinishesAndStopSettlesTheQueue) {
    TempFolder folder;
    const auto data = FileOf(folder.Write("data.bin", "abcd"), 4);
    StreamReaderScope reader;
    BlockingAudioFile blocking(folder.Path(), 8);
    std::shared_ptr<Request> reading = QueueRead(blocking.File(), 0, 8);
    // A weak pointer shows when the request is destroyed without keeping it alive.
    const std::weak_ptr<Request> watched = reading;
    // The reader must have taken the read before the test drops it. Dropped earlier, it would be
    // an abandoned read still waiting in the queue.
    ASSERT_TRUE(WaitUntil([] { return QueryReaderStatus().queueLength == 0; }));
    const std::shared_ptr<Request> queued = QueueRead(data, 0, 4);

    // Dropped while the reader reads it: the read still ends, and the request goes with it.
    reading.reset();
    // The test holds no reference any more, so it is the reader that keeps the request alive until
    // the read ends.
    EXPECT_FALSE(watched.expired());
    ASSERT_TRUE(blocking.Release("12345678"));
    ASSERT_TRUE(WaitUntil([&] { return watched.expired(); }));
    ASSERT_TRUE(Settled(queued));
    EXPECT_EQ(queued->bytes, Bytes("abcd"));

    // A stop settles what still waits; the read in progress is finished by the reader first.
    BlockingAudioFile second(folder.Path(), 4, "second.pipe");
    const std::shared_ptr<Request> inProgress = QueueRead(second.File(), 0, 4);
    ASSERT_TRUE(WaitUntil([] { return QueryReaderStatus().queueLength == 0; }));
    const std::shared_ptr<Request> waiting = QueueRead(data, 0, 2);
    // StopReader waits for the read in progress, so the release has to come from another thread;
    // made after the call on this one, it would never be reached. The thread waits until the
    // reader no longer reports running, which happens before StopReader returns, so the bytes
    // arrive during the stop.
    std::thread release([&] {
        WaitUntil([] { return !QueryReaderStatus().running; });
        second.Release("wxyz");
    });
    StopReader();
    release.join();
    // Both requests are checked without waiting, because StopReader returns only once they are
    // settled: the waiting one as Stopped, the one being read with its bytes.
    EXPECT_EQ(waiting->result, RequestResult::Stopped);
    EXPECT_EQ(waiting->State(), RequestState::Failed);
    EXPECT_EQ(inProgress->result, RequestResult::Ok);
    EXPECT_EQ(inProgress->bytes, Bytes("wxyz"));
    EXPECT_EQ(QueueRead(data, 0, 1)->result, RequestResult::Stopped);
    const ReaderStatus status = QueryReaderStatus();
    EXPECT_FALSE(status.running);
    EXPECT_EQ(status.inFlightCount, 0u);
}

} // namespace
