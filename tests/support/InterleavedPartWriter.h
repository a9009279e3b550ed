// Fixture writer for sound parts that interleave two to eight streams in blocks (header layout 4 or 7,
// setup area, blocks of chunks), with knobs that damage the header and the block tables. The build also
// gives each stream's byte sequence as a reader must see it.
//
//   InterleavedPart part;
//   part.setups = {{1, 2}, {3}};
//   part.blocks = {{{10, 11}, {12}}, {{13}, {}}};   // block -> stream -> chunk bytes
//   const InterleavedBuild built = WriteInterleavedPart(part);
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace Karnwick::Testing {

struct InterleavedPart {
    std::uint32_t layout = 4;                                   // 4: 32-byte header; 7: 64-byte header
    std::vector<std::vector<std::uint8_t>> setups;              // one per stream
    std::vector<std::vector<std::vector<std::uint8_t>>> blocks; // block -> stream -> chunk
    std::uint32_t blockSize = 0;                                // 0: the largest block's bytes
    // Damage: written instead of the right values when given.
    std::optional<std::uint32_t> streamCount;
    std::optional<std::uint32_t> totalSize;
    std::optional<std::uint32_t> blockCount;
    std::optional<std::uint32_t> blockHeaderSize;
    std::optional<std::uint32_t> setupAreaSize;
    std::uint32_t nonZeroWord = 1;
    std::uint32_t blockMark = 3;
    std::vector<std::uint32_t> blockNumbers; // per block; empty: 1, 2, 3, ...
    std::vector<std::uint32_t> setupSizes;   // per stream; empty: the setups' sizes
    // Added to the first block's chunk size of stream 0 in its header.
    std::uint32_t chunkSizeExcess = 0;
};

struct InterleavedBuild {
    std::vector<std::uint8_t> bytes;
    std::vector<std::vector<std::uint8_t>> streams; // each stream's setup bytes and chunks in order
};

InterleavedBuild WriteInterleavedPart(const InterleavedPart& part);

} // namespace Karnwick::Testing
