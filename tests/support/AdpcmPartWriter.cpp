/*
 * Builds the bytes of an ADPCM part from a description. WriteAdpcmPart writes the part header,
 * then the blocks in order, with the channel headers before the first block of every group, and
 * notes where the codes of each block start. The values are written unchecked.
 */
#include "support/AdpcmPartWriter.h"

#include "support/ByteWriter.h"

#include <algorithm>

namespace Karnwick::Testing {

namespace {

// A channel header takes 52 bytes in either form, since each optional 32-bit value replaces two
// 16-bit ones.
void WriteChannelHeader(ByteWriter& out, const AdpcmChannelHeader& header) {
    out.U32(0).I32(header.stepScale).I32(header.zeroHistory1).I32(header.zeroHistory2);
    out.I16(header.a1).I16(header.a2).U32(0);
    for (const std::int16_t b : header.b)
        out.I16(b);
    if (header.accumulator)
        out.I32(*header.accumulator);
    else
        out.I16(header.sr1).I16(header.sr2);
    out.U32(0);
    if (header.previousDifference)
        out.I32(*header.previousDifference).I16(header.dq[2]).I16(header.dq[3]);
    else
        for (std::size_t k = 0; k < 4; ++k)
            out.I16(header.dq[k]);
    out.I16(header.dq[4]).U16(0);
}

} // namespace

std::vector<std::uint8_t> PackAdpcmCodes(std::span<const std::uint32_t> codes, std::uint32_t bits,
                                         std::size_t bytes) {
    std::vector<std::uint32_t> words((codes.size() * bits + 31) / 32);
    std::size_t bit = 0;
    for (const std::uint32_t code : codes)
        for (std::uint32_t i = bits; i-- > 0; ++bit)
            words[bit / 32] |= (code >> i & 1u) << (31 - bit % 32);
    ByteWriter out;
    for (const std::uint32_t word : words)
        out.U32(word);
    std::vector<std::uint8_t> packed = out.Take();
    // Only grows: the first codes lie in the last byte of a little-endian word, so cutting a word
    // short would lose them.
    packed.resize(std::max(bytes, packed.size()));
    return packed;
}

AdpcmPartBuild WriteAdpcmPart(const AdpcmPart& part) {
    const std::uint32_t n = part.blockCount.value_or(static_cast<std::uint32_t>(part.blocks.size()));
    const std::uint32_t lastCodes = part.codesInLastBlock.value_or(
        part.blocks.empty() ? 0u : static_cast<std::uint32_t>(part.blocks.back().size()));
    ByteWriter out;
    out.U32(0).U32(0).U32(part.eight).U32(0).U32(n).U32(lastCodes).U32(part.codesPerBlock);
    out.U32(part.blocksPerGroup).U32(0).U32(part.stereoMode).U32(0).U32(part.bitsPerCode);
    out.U32(part.codingMode).U32(part.channels);

    AdpcmPartBuild built;
    const std::size_t blockSize = part.bitsPerCode * part.codesPerBlock / 8 + 1;
    for (std::size_t k = 0; k < part.blocks.size(); ++k) {
        // Zero blocks per group would divide by zero, so no channel headers are written then.
        if (part.blocksPerGroup != 0 && k % part.blocksPerGroup == 0)
            for (const AdpcmChannelHeader& header : part.channelHeaders)
                WriteChannelHeader(out, header);
        built.blockOffsets.push_back(static_cast<std::uint32_t>(out.Size()));
        const bool last = k + 1 == part.blocks.size();
        // A full block of 8 codes at 4 bits takes 32 / 8 + 1 = 5 bytes.
        const std::size_t size = last ? part.bitsPerCode * part.blocks[k].size() / 8 + 1 : blockSize;
        out.Bytes(PackAdpcmCodes(part.blocks[k], part.bitsPerCode, size));
    }
    built.bytes = out.Take();
    return built;
}

} // namespace Karnwick::Testing
