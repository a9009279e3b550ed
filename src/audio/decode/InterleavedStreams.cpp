/*
 * Presents each of several streams interleaved in blocks as one run of bytes: its setup bytes
 * first, then its piece of every block in turn. Read checks the header through ReadHeader, then
 * copies from the setup region or the current chunk, and LoadChunk moves that stream's cursor one
 * block on. Each stream has its own cursor, while all share one block queue. A read that has to
 * wait returns what it copied so far, and the caller goes on from there.
 */
#include "audio/decode/InterleavedStreams.h"

#include "core/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace Engine::Audio::Decode {

namespace {

constexpr std::uint32_t BlockMark = 3;
// Bytes of a block header before its table of one 4-byte size per stream; with two streams the
// whole header is 20 bytes.
constexpr std::uint32_t BlockHeaderFixed = 12;

} // namespace

InterleavedStreams::InterleavedStreams(Assets::PartSource source, std::uint32_t streamCount, BlockQueue queue)
    : source_(std::move(source)), streamCount_(streamCount), queue_(std::move(queue)) {}

StepStatus InterleavedStreams::ReadHeader() {
    // Done and Invalid are final. After Waiting the whole check runs again from the start, which
    // is harmless since it only overwrites its own results.
    if (header_ && *header_ != StepStatus::Waiting)
        return *header_;
    header_ = CheckHeader();
    return *header_;
}

StepStatus InterleavedStreams::CheckHeader() {
    if (streamCount_ < 2 || streamCount_ > MaxStreams)
        return StepStatus::Invalid;
    std::array<std::uint8_t, 64> header{};
    PartBytes read = ReadPartBytes(queue_, source_, 0, 32);
    if (read.status != StepStatus::Done)
        return read.status;
    // Copied out because the pointer is good only until the next read through the queue.
    std::memcpy(header.data(), read.data, 32);
    const std::uint32_t layout = LoadU32(header.data());
    if (layout != 4 && layout != 7)
        return StepStatus::Invalid;
    const std::uint32_t headerSize = layout == 4 ? 32 : 64;
    if (layout == 7) {
        read = ReadPartBytes(queue_, source_, 0, 64);
        if (read.status != StepStatus::Done)
            return read.status;
        std::memcpy(header.data(), read.data, 64);
    }
    // Both layouts hold the same fields, from byte 4 or byte 8 on, and end with the size of the
    // setup area, at byte 28 or 60.
    const std::uint8_t* base = header.data() + (layout == 4 ? 4 : 8);
    const std::uint64_t size = source_.size;
    const std::uint32_t count = LoadU32(base);
    const std::uint32_t blockCount = LoadU32(base + 8);
    const std::uint32_t blockHeaderSize = LoadU32(base + 12);
    const std::uint32_t blockSize = LoadU32(base + 16);
    const std::uint32_t setupArea = LoadU32(header.data() + headerSize - 4);
    // The stored 32-bit size must equal the part's, so larger parts are refused and the offsets
    // kept later fit 32 bits.
    if (count != streamCount_ || LoadU32(base + 4) != size || blockCount < 1 ||
        blockHeaderSize != BlockHeaderFixed + 4 * count || blockSize < blockHeaderSize ||
        LoadU32(base + 20) == 0)
        return StepStatus::Invalid;
    // The area must hold at least the table of setup sizes. Testing the header size first keeps
    // the subtraction from wrapping.
    if (setupArea < 4ull * count || headerSize > size || setupArea > size - headerSize)
        return StepStatus::Invalid;
    const std::uint64_t dataStart = static_cast<std::uint64_t>(headerSize) + setupArea;
    if (blockHeaderSize > size - dataStart)
        return StepStatus::Invalid;

    read = ReadPartBytes(queue_, source_, headerSize, 4ull * count);
    if (read.status != StepStatus::Done)
        return read.status;
    // Setup data follows the size table, stream after stream. With a 32-byte header, two streams
    // and sizes 100 and 50, they start at 40 and 140.
    std::uint64_t setupOffset = headerSize + 4ull * count;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t setupSize = LoadU32(read.data + 4 * i);
        if (setupOffset + setupSize > dataStart)
            return StepStatus::Invalid;
        streams_[i] = Stream{};
        streams_[i].setupOffset = static_cast<std::uint32_t>(setupOffset);
        streams_[i].setupSize = setupSize;
        setupOffset += setupSize;
    }
    dataStart_ = dataStart;
    blockCount_ = blockCount;
    blockHeaderSize_ = blockHeaderSize;
    blockSize_ = blockSize;
    return StepStatus::Done;
}

// Moves the stream to its next block, or to the first one when no chunk is loaded. The cursor is
// written only after every check, so a call that returns Waiting or Invalid leaves it in place and
// can be repeated.
StepStatus InterleavedStreams::LoadChunk(std::uint32_t stream) {
    Stream& s = streams_[stream];
    const std::uint64_t index = s.chunkLoaded ? s.blockIndex + 1ull : 0;
    const std::uint64_t size = source_.size;
    const std::uint64_t offset = dataStart_ + index * blockSize_;
    if (offset > size || blockHeaderSize_ > size - offset)
        return StepStatus::Invalid;
    const PartBytes read = ReadPartBytes(queue_, source_, offset, blockHeaderSize_);
    if (read.status != StepStatus::Done)
        return read.status;
    const std::uint32_t number = LoadU32(read.data);
    // Block numbers start at 1 and must rise from block to block, but may skip values.
    if (number < 1 || number > blockCount_ || (s.chunkLoaded && number <= s.blockNumber) ||
        LoadU32(read.data + 8) != BlockMark)
        return StepStatus::Invalid;
    const std::uint64_t length = std::min<std::uint64_t>(blockSize_, size - offset);
    // The highest number must be on the block that reaches the part's end, and on no other. With
    // blocks of 2048 and 5000 bytes of data, that is the third block, with 904 bytes left.
    if ((number == blockCount_) != (size - offset <= blockSize_))
        return StepStatus::Invalid;
    std::uint64_t left = length - blockHeaderSize_;
    std::uint64_t chunkOffset = offset + blockHeaderSize_;
    std::uint32_t chunkSize = 0;
    // Pieces lie in stream order behind the block header: with sizes 600 and 400, stream 1 starts
    // 600 bytes after it. The loop runs over all streams so that a bad size behind the wanted
    // piece is refused too.
    for (std::uint32_t i = 0; i < streamCount_; ++i) {
        const std::uint32_t piece = LoadU32(read.data + BlockHeaderFixed + 4 * i);
        if (piece > left)
            return StepStatus::Invalid;
        left -= piece;
        if (i < stream)
            chunkOffset += piece;
        else if (i == stream)
            chunkSize = piece;
    }
    // The chunk's place within the stream: the first follows the setup bytes, later ones the chunk
    // before. It needs the old chunk size, so it must be set before that is replaced.
    s.chunkPosition = s.chunkLoaded ? s.chunkPosition + s.chunkSize : s.setupSize;
    s.blockIndex = static_cast<std::uint32_t>(index);
    s.blockNumber = number;
    s.chunkOffset = static_cast<std::uint32_t>(chunkOffset);
    s.chunkSize = chunkSize;
    s.chunkLoaded = true;
    return StepStatus::Done;
}

InterleavedRead InterleavedStreams::Read(std::uint32_t stream, std::uint64_t position,
                                         std::uint8_t* destination, std::uint64_t length) {
    if (stream >= streamCount_ || (length != 0 && !destination))
        return {StepStatus::Invalid, 0, false};
    const StepStatus header = ReadHeader();
    if (header != StepStatus::Done)
        return {header, 0, false};
    Stream& s = streams_[stream];
    // The cursor only moves forward, so a position before the current chunk restarts the walk at
    // the first block.
    if (s.chunkLoaded && position < s.chunkPosition)
        s.chunkLoaded = false;

    std::uint64_t copied = 0;
    std::uint32_t loads = 0;
    while (copied < length) {
        std::uint64_t regionStart = 0;
        std::uint64_t regionOffset = s.setupOffset;
        std::uint64_t regionSize = s.setupSize;
        if (position >= s.setupSize) {
            // Walks on until a chunk holds the position, which also steps over blocks where this
            // stream has no bytes.
            while (!s.chunkLoaded || position >= s.chunkPosition + s.chunkSize) {
                if (s.chunkLoaded && s.blockNumber == blockCount_) {
                    // Exactly behind the last chunk is the end of the stream; further on is an
                    // error.
                    if (position == s.chunkPosition + s.chunkSize)
                        return {StepStatus::Done, copied, true};
                    return {StepStatus::Invalid, copied, false};
                }
                // Bounds the work of one call. The cursor keeps its progress, so the next call
                // continues the walk, provided it asks from position plus copied; an earlier
                // position may send it back to the first block.
                if (loads == MaxChunksPerRead)
                    return {StepStatus::Waiting, copied, false};
                ++loads;
                const StepStatus loaded = LoadChunk(stream);
                if (loaded != StepStatus::Done)
                    return {loaded, copied, false};
            }
            regionStart = s.chunkPosition;
            regionOffset = s.chunkOffset;
            regionSize = s.chunkSize;
        }
        const std::uint64_t within = position - regionStart;
        // Stays within one region and within the longest read that ReadPartBytes accepts; the loop
        // takes the rest.
        const std::uint64_t take =
            std::min<std::uint64_t>({length - copied, regionSize - within, ChunkBytes});
        // Queues the chunk after this one as well, so it may be ready by the time the copy gets
        // there.
        queue_.Prefetch(source_, regionOffset + within);
        const PartBytes read = ReadPartBytes(queue_, source_, regionOffset + within, take);
        if (read.status != StepStatus::Done)
            return {read.status, copied, false};
        std::memcpy(destination + copied, read.data, take);
        copied += take;
        position += take;
    }
    // The end flag stays false even when the last byte was just copied; the next read of at least
    // one byte reports the end with nothing copied.
    return {StepStatus::Done, copied, false};
}

} // namespace Engine::Audio::Decode
