#include "archive/BlockChain.h"

#include "archive/Lzo1x.h"

#include <cstring>
#include <memory>

namespace vur::Archive {
namespace {

inline std::uint32_t LoadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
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
    const std::uint32_t storedSize = storedWord & ~TwoPassFlag;
    if ((storedWord & TwoPassFlag) == 0) {
        const Lzo1xResult result = Lzo1xDecompress(stored, storedSize, destination, rawSize);
        return result.ok && result.length == rawSize;
    }
    const std::unique_ptr<std::uint8_t[]> scratch(new std::uint8_t[MaxBlockRawSize]());
    const Lzo1xResult first = Lzo1xDecompress(stored, storedSize, scratch.get(), MaxBlockRawSize);
    if (!first.ok)
        return false;
    const Lzo1xResult second = Lzo1xDecompress(scratch.get(), first.length, destination, rawSize);
    return second.ok && second.length == rawSize;
}

bool DecompressBlockChain(const std::uint8_t* stored, std::size_t length, std::vector<std::uint8_t>& output) {
    output.clear();
    const BlockChainScan scan = ScanBlockChain(stored, length);
    if (!scan.valid)
        return false;
    output.resize(scan.totalRawSize);
    std::size_t p = 0;
    std::size_t written = 0;
    while (written < output.size()) {
        // The scan has checked every header and size below.
        const std::uint32_t rawSize = LoadU32(stored + p);
        const std::uint32_t storedWord = LoadU32(stored + p + 4);
        const std::uint32_t storedSize = storedWord & ~TwoPassFlag;
        const std::uint8_t* data = stored + p + BlockHeaderSize;
        if (storedSize == rawSize) {
            std::memcpy(output.data() + written, data, rawSize);
        } else if (!DecompressBlock(data, storedWord, output.data() + written, rawSize)) {
            output.clear();
            return false;
        }
        written += rawSize;
        p += BlockHeaderSize + storedSize;
    }
    return true;
}

} // namespace vur::Archive
