/*
 * Serves a queue of weakly held read requests on one thread and charges each accepted read to a
 * count and byte budget. QueueRead checks a request, queues it under the queue mutex and wakes the
 * thread, which takes the oldest entry, reads it unlocked, returns its budget and publishes the
 * outcome. Each accepted entry leaves the budget exactly once through Finish, whether it was read,
 * found abandoned or cut off by StopReader.
 */
#include "audio/streaming/Reader.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace Engine::Audio::Streaming {
namespace {

struct QueueEntry {
    // The size is kept beside the weak pointer because an expired request can no longer be asked
    // for it, yet its bytes must still leave the budget.
    std::weak_ptr<Request> request;
    std::uint32_t size = 0;
};

// The one reader. The service mutex serialises start and stop; the queue mutex guards everything else
// and is taken after it. The disk is never touched under either.
struct ReaderState {
    std::mutex serviceMutex;
    std::mutex queueMutex;
    std::condition_variable wake;
    ReaderSettings settings;
    // Also true before the first start, so a read queued that early is settled as Stopped instead
    // of waiting for a thread that does not exist.
    bool stopped = true;
    std::thread thread;
    std::deque<QueueEntry> fifo;
    std::uint64_t inFlightCount = 0;
    std::uint64_t inFlightBytes = 0;
    std::uint64_t peakCount = 0;
    std::uint64_t peakBytes = 0;
    std::uint64_t rejected = 0;

    // Under the queue mutex.
    void Finish(std::uint32_t size) {
        --inFlightCount;
        inFlightBytes -= size;
    }
};

// Never destroyed, so that a program that ends without stopping the reader does not end in a joinable
// thread's destructor.
ReaderState& Reader() {
    static ReaderState& state = *new ReaderState;
    return state;
}

constexpr std::uint64_t UnknownPosition = ~std::uint64_t{0};

void Settle(Request& request, RequestResult result) {
    request.result = result;
    request.state.store(result == RequestResult::Ok ? RequestState::Completed : RequestState::Failed,
                        std::memory_order_release);
}

// The disk read of one request, on the reader thread, without a lock.
bool ReadFromDisk(Request& request) {
    File& file = *request.file;
    if (!file.stream.is_open()) {
        file.stream.open(file.path, std::ios::in | std::ios::binary);
        if (!file.stream.is_open())
            return false;
        file.streamPosition = 0;
    }
    request.bytes.resize(request.size);
    // An empty read succeeds once the file is open and leaves the stream and its recorded position
    // alone.
    if (request.size == 0)
        return true;
    // The stream stays open between requests, so the error flags of an earlier failed read would
    // otherwise make this one fail too.
    file.stream.clear();
    if (file.streamPosition != request.offset) {
        file.streamPosition = UnknownPosition;
        file.stream.seekg(static_cast<std::streamoff>(request.offset));
        if (file.stream.fail() || file.stream.bad())
            return false;
    }
    // The position counts as unknown until the read has succeeded, which forces a seek after any
    // failure. A good read of 100 bytes at offset 400 records 500, and a following read at 500
    // then skips the seek.
    file.streamPosition = UnknownPosition;
    file.stream.read(reinterpret_cast<char*>(request.bytes.data()),
                     static_cast<std::streamsize>(request.size));
    if (file.stream.fail() || file.stream.bad())
        return false;
    file.streamPosition = request.offset + request.size;
    return true;
}

void ReaderThreadMain() {
    ReaderState& reader = Reader();
    std::unique_lock lock(reader.queueMutex);
    for (;;) {
        reader.wake.wait(lock, [&] { return reader.stopped || !reader.fifo.empty(); });
        // A read that was in progress when the stop came has already been settled with its own
        // result by the time this test sees the flag.
        if (reader.stopped)
            return;
        const QueueEntry entry = reader.fifo.front();
        reader.fifo.pop_front();
        std::shared_ptr<Request> request = entry.request.lock();
        if (!request) {
            reader.Finish(entry.size);
            continue;
        }
        lock.unlock();
        const bool read = ReadFromDisk(*request);
        lock.lock();
        // The budget is returned before the state is published, so a holder that sees its request
        // done no longer finds it counted in the reader status.
        reader.Finish(entry.size);
        Settle(*request, read ? RequestResult::Ok : RequestResult::ReadFailed);
        // The last holder may have let go during the read: its bytes are freed here, outside the lock.
        lock.unlock();
        request.reset();
        lock.lock();
    }
}

// Under the queue mutex: drops the queued reads that nobody holds any more, keeping the order.
void DropAbandoned(ReaderState& reader) {
    // Only queued entries can be dropped; the read in progress has left the queue and stays
    // counted until it ends.
    std::erase_if(reader.fifo, [&](const QueueEntry& entry) {
        if (!entry.request.expired())
            return false;
        reader.Finish(entry.size);
        return true;
    });
}

bool OverBudget(const ReaderState& reader, std::uint32_t size) {
    // Only sizes that pass this test are added, so inFlightBytes stays within maxQueuedBytes and
    // the subtraction cannot wrap. With a limit of 64 and 60 in flight, a size of 4 fits and 5
    // does not.
    return reader.inFlightCount >= reader.settings.maxRequests ||
           size > reader.settings.maxQueuedBytes - reader.inFlightBytes;
}

} // namespace

bool StartReader(const ReaderSettings& settings) {
    ReaderState& reader = Reader();
    std::lock_guard service(reader.serviceMutex);
    std::unique_lock lock(reader.queueMutex);
    // StopReader joins before it releases the service mutex, so a joinable thread here means that
    // the reader is running.
    if (reader.thread.joinable())
        return settings == reader.settings;
    if (settings.maxRequests == 0 || settings.maxRequestBytes == 0 ||
        settings.maxRequestBytes > settings.maxQueuedBytes)
        return false;
    reader.settings = settings;
    reader.inFlightCount = reader.inFlightBytes = 0;
    reader.peakCount = reader.peakBytes = 0;
    reader.rejected = 0;
    reader.stopped = false;
    try {
        // The queue mutex is still held, so the new thread cannot look at the state before the
        // start is complete.
        reader.thread = std::thread(ReaderThreadMain);
    } catch (...) {
        // Without a thread, reads must be refused again, or they would be queued with nobody to
        // serve them.
        reader.stopped = true;
        throw;
    }
    return true;
}

void StopReader() {
    ReaderState& reader = Reader();
    std::lock_guard service(reader.serviceMutex);
    std::deque<QueueEntry> settled;
    {
        std::lock_guard lock(reader.queueMutex);
        reader.stopped = true;
        // Emptying the queue in the same locked step that sets the flag means no entry can be both
        // served by the thread and settled as Stopped below.
        settled.swap(reader.fifo);
        for (const QueueEntry& entry : settled)
            reader.Finish(entry.size);
    }
    for (const QueueEntry& entry : settled)
        if (const std::shared_ptr<Request> request = entry.request.lock())
            Settle(*request, RequestResult::Stopped);
    reader.wake.notify_all();
    // A stop before any start, or a second one in a row, finds no thread to join.
    if (reader.thread.joinable())
        reader.thread.join();
}

std::shared_ptr<Request> QueueRead(std::shared_ptr<File> file, std::uint64_t offset, std::uint32_t size) {
    auto request = std::make_shared<Request>(std::move(file), offset, size);
    ReaderState& reader = Reader();
    {
        std::lock_guard lock(reader.queueMutex);
        const File* target = request->file.get();
        if (reader.stopped) {
            Settle(*request, RequestResult::Stopped);
            return request;
        }
        // Comparing with the space left avoids the overflow that offset + size could have. In a
        // file of 100 bytes, offset 90 with size 20 fails because 20 is above 10, while offset 100
        // with size 0 passes.
        if (!target || offset > target->size || size > target->size - offset) {
            Settle(*request, RequestResult::InvalidRange);
            return request;
        }
        if (size > reader.settings.maxRequestBytes) {
            Settle(*request, RequestResult::TooLarge);
            return request;
        }
        // The sweep walks the whole queue, so it runs only when the budget is short, and the test
        // is then repeated with what it freed.
        if (OverBudget(reader, size)) {
            DropAbandoned(reader);
            if (OverBudget(reader, size)) {
                ++reader.rejected;
                Settle(*request, RequestResult::QueueFull);
                return request;
            }
        }
        reader.fifo.push_back({request, size});
        ++reader.inFlightCount;
        reader.inFlightBytes += size;
        reader.peakCount = std::max(reader.peakCount, reader.inFlightCount);
        reader.peakBytes = std::max(reader.peakBytes, reader.inFlightBytes);
    }
    reader.wake.notify_one();
    return request;
}

ReaderStatus QueryReaderStatus() {
    ReaderState& reader = Reader();
    std::lock_guard lock(reader.queueMutex);
    ReaderStatus status;
    status.running = !reader.stopped;
    status.queueLength = reader.fifo.size();
    status.inFlightCount = reader.inFlightCount;
    status.inFlightBytes = reader.inFlightBytes;
    status.peakCount = reader.peakCount;
    status.peakBytes = reader.peakBytes;
    status.rejected = reader.rejected;
    return status;
}

} // namespace Engine::Audio::Streaming
