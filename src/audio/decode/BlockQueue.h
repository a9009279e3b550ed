// Reads of a sound part's bytes that never wait: a part in resident memory is read in place; a streamed
// part is read in 32 KiB chunks, aligned to the part's start, that the stream reader thread fills. Each
// queue keeps the last four chunk reads and queues the chunk after the one being read ahead of it. Lives
// on the playback thread with its decoder.
#pragma once

#include "audio/assets/PartSource.h"
#include "audio/decode/Status.h"
#include "audio/streaming/Request.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace Engine::Audio::Decode {

inline constexpr std::uint32_t ChunkBytes = 32768;

class BlockQueue {
public:
    static constexpr std::size_t MaxEntries = 4;

    // The read of the chunk that holds the part offset, queued when no entry has it; none for a part that
    // is not streamed, an offset outside the part, a part outside its file, or a read refused because the
    // reader's queue is full (the next call asks again).
    std::shared_ptr<Streaming::Request> Fetch(const Assets::PartSource& source, std::uint64_t offset);
    // Fetches the chunk of the offset and the one after it.
    void Prefetch(const Assets::PartSource& source, std::uint64_t offset);

    std::size_t EntryCount() const { return entries_.size(); }
    // Joins the two pieces of a read that spans a chunk boundary.
    std::vector<std::uint8_t>& Scratch() { return scratch_; }

private:
    struct Entry {
        std::shared_ptr<Streaming::File> file;
        std::uint64_t fileOffset = 0;
        std::uint32_t size = 0;
        std::shared_ptr<Streaming::Request> request;
    };
    std::deque<Entry> entries_;
    std::vector<std::uint8_t> scratch_;
};

struct PartBytes {
    StepStatus status = StepStatus::Invalid;
    const std::uint8_t* data = nullptr; // length contiguous bytes when done; null for a length of 0
};

// Up to 32768 bytes of the part at the offset. Streamed bytes are waiting until their chunk reads have
// completed, invalid when a read failed; a read across a chunk boundary is joined in the queue's scratch
// bytes, valid until the next read through the queue.
PartBytes ReadPartBytes(BlockQueue& queue, const Assets::PartSource& source, std::uint64_t offset,
                        std::uint64_t length);

struct PartSpan {
    StepStatus status = StepStatus::Invalid;
    const std::uint8_t* data = nullptr;
    std::size_t length = 0; // contiguous bytes at data when done
};

// The bytes of the part from the offset that lie contiguous in memory without copying, at most maxLength:
// up to the part's end when resident, up to the end of the offset's chunk read when streamed. Done with
// no bytes at the part's end; waiting and invalid as for ReadPartBytes.
PartSpan ReadPartSpan(BlockQueue& queue, const Assets::PartSource& source, std::uint64_t offset,
                      std::uint64_t maxLength);

} // namespace Engine::Audio::Decode
