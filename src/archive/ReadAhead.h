// Read-ahead for the mounted main archive: a cache of 16 blocks of 256 KiB, one stream describing the
// byte range being consumed, and a reader thread at raised priority that fills blocks from its own handle
// on the archive file.
//
// Use: attach the state to the archive (BigFile::EnableStreaming) and Start it on the archive's path;
// Position the stream at a byte range (a pack entry, counted from its size word); then read the range in
// order with BigFile::Read, which hands over the bytes already fetched and asks the reader for the blocks
// ahead, up to a window of 3 MiB. A read that would wait instead reads the range's earliest block that
// still sits in the reader's queue itself, so the two threads read side by side. ResetStream ends the
// range early. Stop (also done by
// BigFile::Close) ends the reader thread and empties the cache.
//
// Threads: every operation here runs on the loading thread (one consumer at a time) and takes the state
// lock; the reader thread takes only the queue lock. Lock order: state lock, then queue lock.
#pragma once

#include "archive/BigFile.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vur::Archive {

class BigFile::StreamingState {
public:
    static constexpr std::uint32_t BlockSize = 0x40000; // 256 KiB
    static constexpr std::uint32_t BlockCount = 16;
    static constexpr std::uint32_t WindowSize = 0x300000;   // read-ahead target, 12 blocks
    static constexpr std::int32_t InitialBudget = 0x400000; // all 16 blocks
    static constexpr std::uint32_t InFlightLimit = 12;      // per stream, while several are active
    static constexpr std::uint32_t NoBlock = 0xFFFFFFFFu;

    // One cached block. Shared by the cache, the stream's requests and the reader's queue.
    struct CacheBlock {
        std::uint64_t slot = 0;
        std::uint32_t blockIndex = NoBlock;
        // Written by the reader before it publishes ready; read by the consumer after it sees ready.
        std::uint32_t byteCount = 0;
        bool failed = false;
        std::atomic<std::int32_t> pinCount{0}; // stream requests holding the block
        std::atomic<bool> requested{false};    // a read is queued or running
        std::atomic<bool> ready{false};        // the reader has finished with the block
        std::list<CacheBlock*>::iterator lruNode;
        alignas(64) std::uint8_t data[BlockSize];
    };

    struct Request {
        std::shared_ptr<CacheBlock> block;
        bool delivered = false;
    };

    // The byte range being read ahead.
    struct Stream {
        std::int32_t available = 0; // delivered, not yet consumed (starts at minus the head offset)
        std::int32_t inFlight = 0;  // requested, not yet delivered
        std::uint32_t window = WindowSize;
        std::uint32_t nextBlock = 0;
        std::uint32_t end = 0;        // file offset where the range ends
        std::uint32_t remaining = 0;  // bytes still to hand out
        std::uint32_t headOffset = 0; // consumer's position inside the first requested block
        std::deque<Request> requests;
        std::uint32_t start = 0;
        bool active = false;
    };

    StreamingState();
    ~StreamingState();
    StreamingState(const StreamingState&) = delete;
    StreamingState& operator=(const StreamingState&) = delete;

    // Stops whatever ran, opens the reader's own file on path and starts the reader thread with a fresh,
    // inactive stream. When the file cannot be opened the state stays stopped.
    void Start(const std::filesystem::path& path);
    // Ends the stream, the queue and the reader thread, and empties the cache.
    void Stop();
    // Stop, then frees the cache for good.
    void Destroy();

    // Positions the stream at length bytes from offset and pumps. A length that wraps the 32-bit end
    // below the start gets no blocks (reads of the range fail).
    void Position(std::uint32_t offset, std::uint32_t length);
    // Collects delivered blocks and requests the blocks ahead; after a failed block, requests nothing.
    void Pump();
    // Ends the current range: releases its requests and budget and makes the stream inactive.
    void ResetStream();
    // Marks the requests whose blocks are ready as delivered.
    void CollectCompleted();

    // See BigFile::Read.
    std::uint32_t Read(std::uint32_t minimum, void* buffer, std::uint32_t maximum);
    bool IsStreamingAt(std::uint32_t dataOffset) const;

    // For callers that inspect the stream under the state lock (the world streamer waits for a pack's
    // first data with CollectCompleted and Available).
    std::recursive_mutex& Mutex() const { return stateMutex_; }
    bool HasStream() const;
    bool IsActive() const;
    std::int32_t Available() const;
    std::uint32_t StreamStart() const;
    // The pack stream moves the end once it knows the pack's own size.
    void SetStreamEnd(std::uint32_t end);
    std::int32_t Budget() const;
    std::size_t RequestCount() const;
    // Block reads done since construction (by the reader thread or by a read that fetched its block).
    std::uint64_t BlockReads() const { return blockReads_.load(); }

private:
    void RequestAhead(Stream& stream);
    std::shared_ptr<CacheBlock> AcquireBlock(std::uint32_t blockIndex, bool& mustRead);
    void TouchBlock(CacheBlock& block);
    void ResetStream(Stream& stream);
    void ReleaseRequest(Request& request);
    void ResetCache();
    void ReaderThread();
    // Reads a block into the cache with the given file and publishes it as ready.
    void ReadBlock(CacheBlock& block, Engine::Files::InputFile& file);
    // Takes the earliest undelivered block of the stream that still waits in the reader's queue and
    // reads it on the calling thread; false when there is none.
    bool ReadQueuedBlockHere();
    // Waits until a block read finishes after seen, the state stops, or a short time passes.
    void WaitForCompletion(std::uint64_t seen);

    mutable std::recursive_mutex stateMutex_;
    std::vector<Stream*> activeStreams_;
    std::int32_t budget_ = InitialBudget;
    float aheadFactor_ = 0.0f;
    bool failureSeen_ = false;
    Engine::Files::InputFile readerFile_;   // used by the reader thread between Start and Stop
    Engine::Files::InputFile consumerFile_; // used under the state lock by a read that fetches its next
                                            // block itself
    std::uint64_t limit_ = 0;
    std::unique_ptr<Stream> stream_;
    std::vector<std::shared_ptr<CacheBlock>> slots_;
    std::unordered_map<std::uint32_t, std::shared_ptr<CacheBlock>> map_;
    std::list<CacheBlock*> lru_; // front: least recently used

    std::mutex queueMutex_;
    std::condition_variable queueWake_;
    std::condition_variable completed_;
    std::deque<std::shared_ptr<CacheBlock>> queue_;
    std::atomic<std::uint64_t> completions_{0}; // block reads finished; changed under the queue lock
    bool stop_ = false;
    std::thread reader_;
    std::atomic<std::uint64_t> blockReads_{0};
};

} // namespace vur::Archive
