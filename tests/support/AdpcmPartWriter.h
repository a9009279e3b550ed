// Fixture writer for 4/6-bit ADPCM parts (codec kind 1): the 56-byte header, the channel headers that
// open every group, and blocks of codes packed most significant bit first in little-endian 32-bit words.
// Header fields are written as given, so a test can break any rule.
//
//   AdpcmPart part;
//   part.codingMode = 3; part.bitsPerCode = 6; part.codesPerBlock = 8;
//   part.channelHeaders = {AdpcmChannelHeader{}};
//   part.blocks = {{62, 62, 31}};
//   const AdpcmPartBuild built = WriteAdpcmPart(part);
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Karnwick::Testing {

struct AdpcmChannelHeader {
    std::int32_t stepScale = 5;
    std::int32_t zeroHistory1 = 0; // its low 16 bits are the channel's initial sample
    std::int32_t zeroHistory2 = 0;
    std::int16_t a1 = 0;
    std::int16_t a2 = 0;
    std::array<std::int16_t, 4> b{};
    std::int16_t sr1 = 0;
    std::int16_t sr2 = 0;
    std::array<std::int16_t, 5> dq{};
    // 6-bit state written over sr1 and sr2, and over dq1 and dq2, when given.
    std::optional<std::int32_t> accumulator;
    std::optional<std::int32_t> previousDifference;
};

struct AdpcmPart {
    std::uint32_t eight = 8; // the header's constant word
    std::uint32_t channels = 1;
    std::uint32_t codesPerBlock = 8;  // C
    std::uint32_t blocksPerGroup = 4; // G
    std::uint32_t stereoMode = 0;
    std::uint32_t bitsPerCode = 4;
    std::uint32_t codingMode = 1;
    // Written as the block count n and the last block's code count A when given.
    std::optional<std::uint32_t> blockCount;
    std::optional<std::uint32_t> codesInLastBlock;
    std::vector<AdpcmChannelHeader> channelHeaders; // one per channel, repeated at every group
    std::vector<std::vector<std::uint32_t>> blocks; // codes, frame by frame and channel by channel
};

struct AdpcmPartBuild {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> blockOffsets;
};

AdpcmPartBuild WriteAdpcmPart(const AdpcmPart& part);
// Codes of b bits packed as a block of that many bytes.
std::vector<std::uint8_t> PackAdpcmCodes(std::span<const std::uint32_t> codes, std::uint32_t bits,
                                         std::size_t bytes);

} // namespace Karnwick::Testing
