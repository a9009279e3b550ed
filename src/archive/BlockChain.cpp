#include "archive/BlockChain.h"

#include "archive/Lzo1x.h"
#include "core/LittleEndian.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace vur::Archive {
namespace {

using Engine::LoadU32;

// The scratch of two-pass blocks, allocated by the first one that needs it and kept for the rest of
// the chain.
class TwoPassScratch {
public:
    std::uint8_t* Get() {
        if (!buffer_)
            buffer_.reset(new std::uint8_t[MaxBlockRawSize]());
        return buffer_.get();
    }

private:
    std::unique_ptr<std::uint8_t[]> buffer_;
};

bool DecompressBlockInto(const std::uint8_t* stored, std::uint32_t storedWord, std::uint8_t* destination,
                         std::uint32_t rawSize, TwoPassScratch& scratch) {
    const std::uint32_t storedSize = storedWord & ~TwoPassFlag;
    if ((storedWord & TwoPassFlag) == 0) {
        const Lzo1xResult result = Lzo1xDecompress(stored, storedSize, destination, rawSize);
        return result.ok && result.length == rawSize;
    }
    std::uint8_t* const middle = scratch.Get();
    const Lzo1xResult first = Lzo1xDecompress(stored, storedSize, middle, MaxBlockRawSize);
    if (!first.ok)
        return false;
    const Lzo1xResult second = Lzo1xDecompress(middle, first.length, destination, rawSize);
    return second.ok && second.length == rawSize;
}

// Writes the blocks of a scanned chain one after the other from output on. The chain may lie in the
// same buffer as the output as long as no block's output reaches stored bytes that are still to be
// read (see InPlaceShift): verbatim blocks are moved, not copied, for that reason.
bool DecodeScannedChain(const std::uint8_t* stored, std::uint8_t* output, std::uint32_t totalRawSize) {
    TwoPassScratch scratch;
    std::size_t p = 0;
    std::size_t written = 0;
    while (written < totalRawSize) {
        // The scan has checked every header and size below.
        const std::uint32_t rawSize = LoadU32(stored + p);
        const std::uint32_t storedWord = LoadU32(stored + p + 4);
        const std::uint32_t storedSize = storedWord & ~TwoPassFlag;
        const std::uint8_t* data = stored + p + BlockHeaderSize;
        if (storedSize == rawSize)
            std::memmove(output + written, data, rawSize);
        else if (!DecompressBlockInto(data, storedWord, output + written, rawSize, scratch))
            return false;
        written += rawSize;
        p += BlockHeaderSize + storedSize;
    }
    return true;
}

// How far a scanned chain must be moved up within its buffer before it can be decoded to the buffer's
// start: a single-pass LZO1X block reads its input while it writes, so its output must end before its
// stored data begins; every other block is fully read before it writes (verbatim blocks by a move, two-
// pass blocks through the scratch), so its output must only stay clear of the blocks after it.
std::size_t InPlaceShift(const std::uint8_t* stored, std::uint32_t totalRawSize) {
    std::size_t shift = 0;
    std::size_t p = 0;
    std::size_t written = 0;
    while (written < totalRawSize) {
        const std::uint32_t rawSize = LoadU32(stored + p);
        const std::uint32_t storedWord = LoadU32(stored + p + 4);
        const std::uint32_t storedSize = storedWord & ~TwoPassFlag;
        const bool readsWhileWriting = storedSize != rawSize && (storedWord & TwoPassFlag) == 0;
        written += rawSize;
        const std::size_t readFrom = p + BlockHeaderSize;
        p += BlockHeaderSize + storedSize;
        const std::size_t clearFrom = readsWhileWriting ? readFrom : p;
        if (written > clearFrom)
            shift = std::max(shift, written - clearFrom);
    }
    return shift;
}

} // namespace

BlockChainScan ScanBlockChain(const std::uint8_t* stored, std::size_t length) {
    if (stored == nullptr || length == 0)
        return {};
    std::size_t p = 0;
    std::uint64_t total = 0;
    while (p < length) {
        const std::size_t left = length - p;
        if (left < 4)
            return {};
        const std::uint32_t rawSize = LoadU32(stored + p);
        if (rawSize == 0) {
            for (std::size_t i = p + 4; i < length; ++i)
                if (stored[i] != 0)
                    return {};
            if (total == 0)
                return {};
            return {true, static_cast<std::uint32_t>(total)};
        }
        if (left < BlockHeaderSize || rawSize > MaxBlockRawSize)
            return {};
        const std::uint32_t storedSize = LoadU32(stored + p + 4) & ~TwoPassFlag;
        if (storedSize == 0 || storedSize > rawSize || storedSize > left - BlockHeaderSize ||
            total + rawSize > 0xFFFFFFFFu)
            return {};
        total += rawSize;
        p += BlockHeaderSize + storedSize;
    }
    if (total == 0)
        return {};
    return {true, static_cast<std::uint32_t>(total)};
}

bool DecompressBlock(const std::uint8_t* stored, std::uint32_t storedWord, std::uint8_t* destination,
                     std::uint32_t rawSize) {
    TwoPassScratch scratch;
    return DecompressBlockInto(stored, storedWord, destination, rawSize, scratch);
}

bool DecompressBlockChain(const std::uint8_t* stored, std::size_t length, std::vector<std::uint8_t>& output) {
    output.clear();
    const BlockChainScan scan = ScanBlockChain(stored, length);
    if (!scan.valid)
        return false;
    output.resize(scan.totalRawSize);
    if (DecodeScannedChain(stored, output.data(), scan.totalRawSize))
        return true;
    output.clear();
    return false;
}

bool DecompressBlockChainInPlace(std::vector<std::uint8_t>& buffer) {
    const BlockChainScan scan = ScanBlockChain(buffer.data(), buffer.size());
    if (!scan.valid) {
        buffer.clear();
        return false;
    }
    const std::size_t length = buffer.size();
    const std::size_t shift = InPlaceShift(buffer.data(), scan.totalRawSize);
    if (shift > 0) {
        const std::size_t needed = std::max<std::size_t>(shift + length, scan.totalRawSize);
        if (needed > buffer.capacity()) {
            // Growing would copy the chain once only to move it again.
            std::vector<std::uint8_t> grown(needed);
            std::memcpy(grown.data() + shift, buffer.data(), length);
            buffer.swap(grown);
        } else {
            buffer.resize(needed);
            std::memmove(buffer.data() + shift, buffer.data(), length);
        }
    } else if (buffer.size() < scan.totalRawSize) {
        buffer.resize(scan.totalRawSize);
    }
    if (!DecodeScannedChain(buffer.data() + shift, buffer.data(), scan.totalRawSize)) {
        buffer.clear();
        return false;
    }
    buffer.resize(scan.totalRawSize);
    return true;
}

} // namespace vur::Archive
