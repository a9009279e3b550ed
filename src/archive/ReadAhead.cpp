/*
 * Spreads the reads of an archive range over a reader thread and the consuming thread, so that
 * bytes tend to arrive before they are asked for. Position turns the range into block numbers, and
 * Pump takes cache slots for the blocks ahead and queues those that must come from disk. ReadBlock
 * fills a slot on either thread and publishes it; CollectCompleted then marks its request
 * delivered, and Read copies the bytes out in file order. Each request holds a pin and one block
 * of budget until it is consumed or reset. Without a prior Start, Position does nothing and Read
 * returns 0.
 */
#include "archive/ReadAhead.h"

#include "core/LoadHooks.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

namespace vur::Archive {
namespace {

// A read that waits for a block first spins this long (a block read from the page cache takes tens of
// microseconds, less than waking a sleeping thread), then sleeps at most CompletionWait before it pumps
// again.
constexpr auto CompletionSpin = std::chrono::microseconds(200);
constexpr auto CompletionWait = std::chrono::milliseconds(1);

// The reader feeds a waiting consumer first: raise this thread's priority a little where the platform
// allows it (an unprivileged process may not), and carry on at normal priority where it does not.
void RaiseReaderPriority() {
    // On Linux a thread id given with PRIO_PROCESS selects that single thread, so the rest of the
    // process keeps its priority.
    const auto thread = static_cast<id_t>(::gettid());
    // getpriority may return -1 as a real nice value, so only errno tells an error apart, and it
    // has to be cleared first.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, thread);
    if (errno != 0)
        return;
    ::setpriority(PRIO_PROCESS, thread, std::max(nice - 2, -20));
}

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

} // namespace

BigFile::StreamingState::StreamingState() {
    slots_.reserve(BlockCount);
    for (std::uint32_t i = 0; i < BlockCount; ++i) {
        auto block = std::make_shared<CacheBlock>();
        // The slot number equals the index in slots_; AcquireBlock uses it to get from a raw
        // pointer in the LRU list back to the owning shared_ptr.
        block->slot = i;
        slots_.push_back(std::move(block));
    }
    ResetCache();
}

BigFile::StreamingState::~StreamingState() {
    Stop();
}

// Forgets the cached data but keeps the slots. Clearing the list invalidates every lruNode, so
// each block is inserted again. The reader must not be running, because its block's fields would
// change under it.
void BigFile::StreamingState::ResetCache() {
    map_.clear();
    lru_.clear();
    for (const auto& block : slots_) {
        block->blockIndex = NoBlock;
        block->byteCount = 0;
        block->failed = false;
        block->requested.store(false);
        block->ready.store(false);
        block->lruNode = lru_.insert(lru_.end(), block.get());
    }
}

void BigFile::StreamingState::Start(const std::filesystem::path& path) {
    std::lock_guard state(stateMutex_);
    Stop();
    if (!readerFile_.Open(path) || !consumerFile_.Open(path)) {
        readerFile_.Close();
        return;
    }
    limit_ = static_cast<std::uint64_t>(readerFile_.Size());
    stream_ = std::make_unique<Stream>();
    {
        std::lock_guard queue(queueMutex_);
        // Cleared before the thread is created; otherwise the reader would see the stop left by
        // the preceding Stop call and return at once.
        stop_ = false;
    }
    reader_ = std::thread(&StreamingState::ReaderThread, this);
}

// Joining while the state lock is held cannot deadlock, because the reader takes the queue lock
// alone. A block being read at that moment is finished before the join returns, and only then are
// the cache and the files reset.
void BigFile::StreamingState::Stop() {
    std::lock_guard state(stateMutex_);
    if (stream_) {
        ResetStream(*stream_);
        stream_.reset();
    }
    {
        std::lock_guard queue(queueMutex_);
        stop_ = true;
        for (const auto& block : queue_) {
            // Blocks dropped from the queue will not be read, so they must not go on looking as if
            // a read were pending.
            block->requested.store(false);
            block->ready.store(false);
        }
        queue_.clear();
    }
    queueWake_.notify_all();
    completed_.notify_all();
    if (reader_.joinable()) {
        reader_.join(); // a join from the reader itself throws resource_deadlock_would_occur
        reader_ = std::thread();
    }
    ResetCache();
    readerFile_.Close();
    consumerFile_.Close();
    limit_ = 0;
}

void BigFile::StreamingState::Destroy() {
    Stop();
    std::lock_guard state(stateMutex_);
    map_.clear();
    lru_.clear();
    slots_.clear();
}

// For offset 0x50000 and length 0x100000 the first block is 1, the head offset 0x10000 and the end
// 0x150000, or the file size if that is smaller.
void BigFile::StreamingState::Position(std::uint32_t offset, std::uint32_t length) {
    {
        std::lock_guard state(stateMutex_);
        if (!stream_)
            return;
        Stream& stream = *stream_;
        if (stream.end != 0 || stream.active)
            ResetStream(stream);
        const std::uint32_t end32 = offset + length; // 32-bit, as the archive's offsets are
        stream.nextBlock = offset / BlockSize;
        stream.headOffset = offset % BlockSize;
        stream.end =
            limit_ > 0xFFFFFFFFu ? end32 : static_cast<std::uint32_t>(std::min<std::uint64_t>(end32, limit_));
        if (end32 < offset) // a length past 4 GiB: no blocks at all, so reads of the range fail
            stream.end = stream.nextBlock * BlockSize;
        stream.remaining = length;
        // CollectCompleted credits whole blocks, so the skipped head is subtracted in advance:
        // with a head of 0x10000, the first delivered block leaves 0x30000 available.
        stream.available = -static_cast<std::int32_t>(stream.headOffset);
        stream.inFlight = 0;
        stream.start = offset;
        stream.active = true;
        activeStreams_.push_back(&stream);
    }
    Pump();
}

void BigFile::StreamingState::CollectCompleted() {
    std::lock_guard state(stateMutex_);
    for (Stream* stream : activeStreams_) {
        for (Request& request : stream->requests) {
            // The delivered flag makes each block move from inFlight to available just once,
            // however often this runs.
            if (request.delivered || !request.block->ready.load(std::memory_order_acquire))
                continue;
            request.delivered = true;
            stream->available += static_cast<std::int32_t>(BlockSize);
            stream->inFlight -= static_cast<std::int32_t>(BlockSize);
            if (request.block->failed)
                failureSeen_ = true;
        }
    }
}

void BigFile::StreamingState::Pump() {
    std::lock_guard state(stateMutex_);
    CollectCompleted();
    const bool failure = failureSeen_;
    // The flag is taken and cleared, so a failure holds back this pump alone; a later one may
    // request again.
    failureSeen_ = false;
    if (failure) {
        CollectCompleted();
        failureSeen_ = false;
        return;
    }
    aheadFactor_ = static_cast<float>(std::min<std::size_t>(activeStreams_.size(), 2));
    for (Stream* stream : activeStreams_)
        RequestAhead(*stream);
}

void BigFile::StreamingState::RequestAhead(Stream& stream) {
    if (stream.window == 0)
        return;
    const double fill = static_cast<double>(stream.inFlight + stream.available) / stream.window;
    if (fill >= 1.0)
        return;
    const double wanted = (aheadFactor_ - fill) * stream.window;
    std::uint64_t want = wanted > 0.0 ? static_cast<std::uint64_t>(wanted) : 0;
    want = std::min<std::uint64_t>(want, stream.remaining);
    // At least one block is asked for, even when less than a block is wanted. A range of 0x20000
    // bytes from 0x30000 touches two blocks but yields one here; the second follows on a later
    // pump.
    std::uint64_t n = std::max<std::uint64_t>(want / BlockSize, 1);
    if (activeStreams_.size() > 1) {
        const std::uint64_t held = stream.requests.size();
        n = std::min<std::uint64_t>(n, held < InFlightLimit ? InFlightLimit - held : 0);
        if (n == 0)
            return;
    }
    for (std::uint64_t i = 0; i < n; ++i) {
        // The product is 64-bit because block 0x4000 starts at 4 GiB, which would wrap to 0 in 32
        // bits and slip past the end test.
        if (static_cast<std::uint64_t>(BlockSize) * stream.nextBlock >= stream.end ||
            budget_ < static_cast<std::int32_t>(BlockSize))
            break;
        budget_ -= static_cast<std::int32_t>(BlockSize);
        bool mustRead = false;
        std::shared_ptr<CacheBlock> block = AcquireBlock(stream.nextBlock, mustRead);
        if (!block) {
            budget_ += static_cast<std::int32_t>(BlockSize);
            break;
        }
        stream.requests.push_back({block, false});
        // The pin keeps AcquireBlock from giving this slot to another block while the request
        // exists.
        block->pinCount.fetch_add(1);
        if (mustRead) {
            std::unique_lock queue(queueMutex_);
            // With no reader to serve the queue, the request is undone completely. The block stays
            // in the map neither ready nor requested, so the next AcquireBlock for it asks for a
            // read again.
            if (stop_ || !reader_.joinable()) {
                queue.unlock();
                ReleaseRequest(stream.requests.back());
                stream.requests.pop_back();
                block->requested.store(false);
                budget_ += static_cast<std::int32_t>(BlockSize);
                break;
            }
            queue_.push_back(std::move(block));
            queue.unlock();
            queueWake_.notify_one();
        }
        ++stream.nextBlock;
        stream.inFlight += static_cast<std::int32_t>(BlockSize);
    }
}

// Returns the cached block for an index, or recycles the least recently used free slot. mustRead
// tells the caller to queue a read; on a hit it stays false if the data is there or a read is
// already pending, even one begun for an earlier range. Null means that every slot is pinned or
// awaiting a read.
std::shared_ptr<BigFile::StreamingState::CacheBlock>
BigFile::StreamingState::AcquireBlock(std::uint32_t blockIndex, bool& mustRead) {
    mustRead = false;
    if (const auto found = map_.find(blockIndex); found != map_.end()) {
        CacheBlock& block = *found->second;
        TouchBlock(block);
        // Loaded before ready, the reverse of the order in which ReadBlock stores them: if
        // requested is seen cleared by a finished read, ready is seen set, so that block is not
        // mistaken for an unread one.
        const bool requested = block.requested.load(std::memory_order_acquire);
        const bool ready = block.ready.load(std::memory_order_acquire);
        // A cached block whose read failed is read again once nothing holds it.
        const bool retry = ready && !requested && block.failed && block.pinCount.load() == 0;
        if ((!ready && !requested) || retry) {
            block.ready.store(false);
            block.failed = false;
            block.byteCount = 0;
            block.requested.store(true);
            mustRead = true;
        }
        return found->second;
    }
    auto candidate = std::find_if(lru_.begin(), lru_.end(), [](const CacheBlock* block) {
        // A block abandoned by ResetStream can be unpinned while its read is still queued or
        // running; the requested test keeps its slot from being reused under the reader.
        return block->pinCount.load() == 0 && !block->requested.load(std::memory_order_acquire);
    });
    if (candidate == lru_.end())
        return nullptr;
    std::shared_ptr<CacheBlock> block = slots_[(*candidate)->slot];
    if (block->blockIndex != NoBlock)
        map_.erase(block->blockIndex);
    block->blockIndex = blockIndex;
    block->byteCount = 0;
    block->failed = false;
    block->ready.store(false);
    block->requested.store(true);
    map_.emplace(blockIndex, block);
    TouchBlock(*block);
    mustRead = true;
    return block;
}

void BigFile::StreamingState::TouchBlock(CacheBlock& block) {
    // Splicing moves the node to the most recently used end without invalidating lruNode.
    lru_.splice(lru_.end(), lru_, block.lruNode);
}

void BigFile::StreamingState::ReleaseRequest(Request& request) {
    if (request.block) {
        request.block->pinCount.fetch_sub(1);
        request.block.reset();
    }
}

void BigFile::StreamingState::ResetStream() {
    std::lock_guard state(stateMutex_);
    if (stream_)
        ResetStream(*stream_);
}

// Released blocks stay cached, and those still queued are read all the same, so a new range over
// the same bytes can find them. The budget is returned first, while the request count is still
// known.
void BigFile::StreamingState::ResetStream(Stream& stream) {
    std::lock_guard state(stateMutex_);
    if (stream.active) {
        budget_ += static_cast<std::int32_t>(BlockSize * stream.requests.size());
        activeStreams_.erase(std::remove(activeStreams_.begin(), activeStreams_.end(), &stream),
                             activeStreams_.end());
        for (Request& request : stream.requests)
            ReleaseRequest(request);
        stream.requests.clear();
    }
    stream.nextBlock = 0;
    stream.end = 0;
    stream.remaining = 0;
    stream.headOffset = 0;
    stream.available = 0;
    stream.inFlight = 0;
    stream.start = 0;
    stream.active = false;
}

// Copies between minimum and maximum bytes, waiting as needed. A smaller result means that the
// range ended, a block failed or the stream is inactive.
std::uint32_t BigFile::StreamingState::Read(std::uint32_t minimum, void* buffer, std::uint32_t maximum) {
    minimum = std::min(minimum, maximum); // never wait for more than the buffer takes
    if (minimum == 0)
        return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint32_t total = 0;
    for (;;) {
        Engine::Core::LoadingScreen::CallPumpHook();
        // Sampled before the completed blocks are collected: a read that finishes after the
        // collection changes the counter, so the wait below returns at once instead of missing it.
        const std::uint64_t seen = completions_.load(std::memory_order_acquire);
        std::uint32_t copied = 0;
        bool failed = false;
        {
            std::lock_guard state(stateMutex_);
            if (!stream_ || !stream_->active)
                return total;
            Stream& stream = *stream_;
            CollectCompleted();
            while (copied < maximum - total) {
                // Blocks may complete out of order, but only the front one may be consumed, since
                // the bytes go out in file order.
                if (stream.requests.empty() || !stream.requests.front().delivered)
                    break;
                Request& first = stream.requests.front();
                const CacheBlock& block = *first.block;
                if (block.failed) {
                    // A block that could not be read ends the read: waiting would never bring it.
                    CollectCompleted();
                    failureSeen_ = false;
                    // The failed request stays at the front, so further reads return 0 until the
                    // stream is reset or positioned again.
                    failed = true;
                    break;
                }
                // Zero when the range starts beyond the file's last byte but within its last
                // block; the block is then released without copying anything.
                const std::uint32_t inBlock =
                    block.byteCount > stream.headOffset ? block.byteCount - stream.headOffset : 0;
                // For the range at 0x50000, a read of 0x40000 bytes takes 0x30000 from block 1,
                // releases it, then takes 0x10000 from block 2 and leaves the head offset there.
                const std::uint32_t k = std::min({maximum - total - copied, inBlock, stream.remaining});
                std::memcpy(out + total + copied, block.data + stream.headOffset, k);
                stream.headOffset += k;
                copied += k;
                stream.remaining -= k;
                stream.available -= static_cast<std::int32_t>(k);
                if (stream.headOffset < block.byteCount && stream.remaining != 0)
                    break;
                ReleaseRequest(first);
                stream.requests.pop_front();
                budget_ += static_cast<std::int32_t>(BlockSize);
                stream.headOffset = 0;
                if (stream.remaining == 0) {
                    // A fully consumed range ends itself, so IsStreamingAt turns false without a
                    // call to ResetStream.
                    ResetStream(stream);
                    break;
                }
            }
        }
        total += copied;
        if (failed)
            return total;
        Pump();
        if (total >= minimum)
            return total;
        {
            // Nothing requested after a pump means nothing more can come: the range ended early (the
            // file is shorter) or no block could be queued.
            std::lock_guard state(stateMutex_);
            if (!stream_ || !stream_->active || stream_->requests.empty())
                return total;
        }
        // Rather than wait while the reader works on one block (or waits for its turn on a busy
        // machine), read the earliest block of the range that is still queued on this thread.
        if (copied == 0 && !ReadQueuedBlockHere())
            WaitForCompletion(seen);
    }
}

void BigFile::StreamingState::WaitForCompletion(std::uint64_t seen) {
    const auto spinUntil = std::chrono::steady_clock::now() + CompletionSpin;
    do {
        // The clock is looked at once per 64 checks of the counter, which keeps the spin cheap.
        for (int i = 0; i < 64; ++i) {
            if (completions_.load(std::memory_order_acquire) != seen)
                return;
            CpuRelax();
        }
    } while (std::chrono::steady_clock::now() < spinUntil);
    std::unique_lock queue(queueMutex_);
    completed_.wait_for(queue, CompletionWait,
                        [&] { return completions_.load(std::memory_order_acquire) != seen || stop_; });
}

bool BigFile::StreamingState::IsStreamingAt(std::uint32_t dataOffset) const {
    std::lock_guard state(stateMutex_);
    return stream_ && stream_->active && stream_->start == dataOffset;
}

bool BigFile::StreamingState::HasStream() const {
    std::lock_guard state(stateMutex_);
    return stream_ != nullptr;
}

bool BigFile::StreamingState::IsActive() const {
    std::lock_guard state(stateMutex_);
    return stream_ && stream_->active;
}

// Negative between Position and the first delivery when the range starts inside a block.
std::int32_t BigFile::StreamingState::Available() const {
    std::lock_guard state(stateMutex_);
    return stream_ ? stream_->available : 0;
}

std::uint32_t BigFile::StreamingState::StreamStart() const {
    std::lock_guard state(stateMutex_);
    return stream_ ? stream_->start : 0;
}

// Limits further requests only: blocks already requested stay, and remaining is unchanged, so a
// read past the new end comes back short once the requests run out.
void BigFile::StreamingState::SetStreamEnd(std::uint32_t end) {
    std::lock_guard state(stateMutex_);
    if (stream_ && stream_->active)
        stream_->end = end;
}

std::int32_t BigFile::StreamingState::Budget() const {
    std::lock_guard state(stateMutex_);
    return budget_;
}

std::size_t BigFile::StreamingState::RequestCount() const {
    std::lock_guard state(stateMutex_);
    return stream_ ? stream_->requests.size() : 0;
}

void BigFile::StreamingState::ReaderThread() {
    RaiseReaderPriority();
    for (;;) {
        std::shared_ptr<CacheBlock> block;
        {
            std::unique_lock queue(queueMutex_);
            queueWake_.wait(queue, [&] { return !queue_.empty() || stop_; });
            // Tested before the queue is used, so a stop wins over blocks still waiting.
            if (stop_)
                return;
            block = std::move(queue_.front());
            queue_.pop_front();
        }
        // Read without the queue lock, so the consumer can go on queueing or take another block
        // meanwhile. Whichever thread removes a block from the queue is the one that fills it.
        ReadBlock(*block, readerFile_);
    }
}

void BigFile::StreamingState::ReadBlock(CacheBlock& block, Engine::Files::InputFile& file) {
    const std::uint64_t position = static_cast<std::uint64_t>(block.blockIndex) * BlockSize;
    bool failed = true;
    block.byteCount = 0;
    if (file.IsOpen() && position < limit_ && file.Seek(static_cast<std::int64_t>(position))) {
        // The file's last block may be short without having failed: in a file of 0x50000 bytes,
        // block 1 wants 0x10000.
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(limit_ - position, BlockSize));
        const std::size_t got = file.Read(block.data, wanted);
        block.byteCount = static_cast<std::uint32_t>(got);
        failed = got < wanted;
    }
    block.failed = failed;
    // byteCount, failed and the data must be complete before this release store, which makes them
    // visible to a consumer that sees ready.
    block.ready.store(true, std::memory_order_release);
    block.requested.store(false, std::memory_order_release);
    blockReads_.fetch_add(1);
    {
        // Counting under the queue lock keeps a waiter from testing the old count and then
        // sleeping through the notification.
        std::lock_guard queue(queueMutex_);
        completions_.fetch_add(1, std::memory_order_release);
    }
    completed_.notify_all();
}

bool BigFile::StreamingState::ReadQueuedBlockHere() {
    std::lock_guard state(stateMutex_);
    if (!stream_ || !stream_->active)
        return false;
    std::shared_ptr<CacheBlock> block;
    {
        std::lock_guard queue(queueMutex_);
        for (const Request& request : stream_->requests) {
            if (request.delivered)
                continue;
            const auto queued = std::find(queue_.begin(), queue_.end(), request.block);
            if (queued != queue_.end()) {
                block = std::move(*queued);
                queue_.erase(queued);
                break;
            }
        }
    }
    if (!block)
        return false; // every block still to come is being read or ready
    // The queue lock is already released, so the reader can work on another block. The separate
    // file handle keeps the two threads' seeks apart.
    ReadBlock(*block, consumerFile_);
    return true;
}

// An archive without streaming state reads nothing and returns 0.
std::uint32_t BigFile::Read(std::uint32_t minimum, void* buffer, std::uint32_t maximum) {
    return streaming_ ? streaming_->Read(minimum, buffer, maximum) : 0;
}

bool BigFile::IsStreamingAt(std::uint32_t dataOffset) const {
    return streaming_ && streaming_->IsStreamingAt(dataOffset);
}

} // namespace vur::Archive
