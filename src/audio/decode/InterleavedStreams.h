// A sound part whose bytes interleave two to eight streams in blocks: a header, a setup area with each
// stream's setup bytes, then blocks that each hold one chunk of every stream. Each decoder reads its
// stream as one contiguous byte sequence: its setup bytes followed by its chunks of all blocks in order.
// Reads never wait: bytes not loaded yet make a read report waiting, and a forward seek visits at most
// 256 blocks per call. Lives on the playback thread with its part decoder.
#pragma once

#include "audio/assets/PartSource.h"
#include "audio/decode/BlockQueue.h"
#include "audio/decode/Status.h"

#include <array>
#include <cstdint>
#include <optional>

namespace Engine::Audio::Decode {

struct InterleavedRead {
    StepStatus status = StepStatus::Invalid;
    std::uint64_t copied = 0;
    bool ended = false; // the read stopped exactly at the stream's end
};

class InterleavedStreams {
public:
    static constexpr std::uint32_t MaxStreams = 8;
    static constexpr std::uint32_t MaxChunksPerRead = 256;

    InterleavedStreams(Assets::PartSource source, std::uint32_t streamCount, BlockQueue queue);

    // Reads and checks the header and the setup sizes once; a waiting result is tried again on the next
    // call, a done or invalid one is kept.
    StepStatus ReadHeader();
    // Loads the stream's next chunk (the first when none is loaded).
    StepStatus LoadChunk(std::uint32_t stream);
    // Copies up to length bytes of the stream from its position.
    InterleavedRead Read(std::uint32_t stream, std::uint64_t position, std::uint8_t* destination,
                         std::uint64_t length);

private:
    struct Stream {
        std::uint32_t setupOffset = 0;
        std::uint32_t setupSize = 0;
        std::uint32_t blockIndex = 0;
        std::uint32_t blockNumber = 0;
        std::uint64_t chunkPosition = 0; // in the stream's byte sequence
        std::uint32_t chunkOffset = 0;   // in the part
        std::uint32_t chunkSize = 0;
        bool chunkLoaded = false;
    };

    StepStatus CheckHeader();

    Assets::PartSource source_;
    std::uint32_t streamCount_ = 0;
    BlockQueue queue_;
    std::optional<StepStatus> header_; // none: not read yet
    std::uint64_t dataStart_ = 0;
    std::uint32_t blockCount_ = 0;
    std::uint32_t blockHeaderSize_ = 0;
    std::uint32_t blockSize_ = 0;
    std::array<Stream, MaxStreams> streams_{};
};

} // namespace Engine::Audio::Decode
