/*
 * Lays out a sound part as header, setup area and blocks, working out the sizes from the setups
 * and chunks first. The blocks are built in a buffer of their own, because the header ahead of
 * them holds the total size. The optional overrides change just the written numbers, while the
 * returned streams follow the real data.
 */
#include "support/InterleavedPartWriter.h"

#include "support/ByteWriter.h"

#include <algorithm>

namespace Karnwick::Testing {

InterleavedBuild WriteInterleavedPart(const InterleavedPart& part) {
    const auto count = static_cast<std::uint32_t>(part.setups.size());
    const std::uint32_t headerSize = part.layout == 7 ? 64 : 32;
    const std::uint32_t blockHeaderSize = 12 + 4 * count;
    std::uint32_t setupArea = 4 * count;
    for (const auto& setup : part.setups)
        setupArea += static_cast<std::uint32_t>(setup.size());
    // Left at 0, the size comes from the largest block: two streams make a 20-byte block header,
    // so blocks with 3 and 1 chunk bytes take 23 and 21, and the size is 23. A given size must
    // hold the largest block, since the padding below is an unsigned subtraction.
    std::uint32_t blockSize = part.blockSize;
    for (const auto& block : part.blocks) {
        std::uint32_t bytes = blockHeaderSize;
        for (const auto& chunk : block)
            bytes += static_cast<std::uint32_t>(chunk.size());
        blockSize = std::max(blockSize, part.blockSize == 0 ? bytes : 0u);
    }

    InterleavedBuild built;
    built.streams = part.setups;
    ByteWriter data;
    for (std::size_t k = 0; k < part.blocks.size(); ++k) {
        const std::size_t start = data.Size();
        data.U32(k < part.blockNumbers.size() ? part.blockNumbers[k] : static_cast<std::uint32_t>(k + 1));
        data.U32(0).U32(part.blockMark);
        // The excess goes into the size field alone; the chunk bytes stay as given.
        for (std::uint32_t i = 0; i < count; ++i)
            data.U32(static_cast<std::uint32_t>(part.blocks[k][i].size()) +
                     (k == 0 && i == 0 ? part.chunkSizeExcess : 0));
        for (std::uint32_t i = 0; i < count; ++i) {
            data.Bytes(part.blocks[k][i]);
            built.streams[i].insert(built.streams[i].end(), part.blocks[k][i].begin(),
                                    part.blocks[k][i].end());
        }
        // The last block is not padded out to the block size.
        if (k + 1 < part.blocks.size())
            data.Fill(start + blockSize - data.Size(), 0xEE);
    }

    const std::uint32_t total = headerSize + setupArea + static_cast<std::uint32_t>(data.Size());
    ByteWriter out;
    out.U32(part.layout);
    if (part.layout == 7)
        out.U32(0);
    out.U32(part.streamCount.value_or(count)).U32(part.totalSize.value_or(total));
    out.U32(part.blockCount.value_or(static_cast<std::uint32_t>(part.blocks.size())));
    out.U32(part.blockHeaderSize.value_or(blockHeaderSize)).U32(blockSize).U32(part.nonZeroWord);
    // Pads so that the setup area size lands in the header's last word, at offset 28 for layout 4
    // and 60 for layout 7.
    out.Fill(headerSize - 4 - out.Size());
    out.U32(part.setupAreaSize.value_or(setupArea));
    for (std::uint32_t i = 0; i < count; ++i)
        out.U32(i < part.setupSizes.size() ? part.setupSizes[i]
                                           : static_cast<std::uint32_t>(part.setups[i].size()));
    for (const auto& setup : part.setups)
        out.Bytes(setup);
    out.Bytes(data.Data());
    built.bytes = out.Take();
    return built;
}

} // namespace Karnwick::Testing
