/*
 * Builds block chains by appending to one byte buffer: each block is a raw size, a stored-size
 * word and the stored bytes. The typed block methods compress where needed and then go through
 * Raw, which writes the header words without checking them. Chain cuts a whole resource into
 * blocks and falls back to a simpler storage form when compression does not pay off. The
 * generators at the end produce repeatable input that ranges from repetitive to noisy.
 */
#include "support/BlockChainWriter.h"

#include "archive/BlockChain.h"
#include "archive/Lzo1x.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace Karnwick::Testing {
namespace {

void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A linear congruential generator that wraps at 32 bits. The low bits of such a state repeat after
// short periods, so they are dropped and results stay below 2^24.
std::uint32_t Next(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

} // namespace

std::vector<std::uint8_t> Lzo1xCompressStream(std::span<const std::uint8_t> input) {
    // Sized for the worst case first, then cut to the length the compressor reports.
    std::vector<std::uint8_t> out(vur::Archive::Lzo1xCompressBound(input.size()));
    auto dictionary = std::make_unique<vur::Archive::Lzo1xDictionary>();
    out.resize(vur::Archive::Lzo1xCompressStream(input.data(), input.size(), out.data(), *dictionary));
    return out;
}

BlockChainWriter& BlockChainWriter::Verbatim(std::span<const std::uint8_t> raw, bool twoPassFlag) {
    const auto size = static_cast<std::uint32_t>(raw.size());
    return Raw(size, size | (twoPassFlag ? vur::Archive::TwoPassFlag : 0), raw);
}

BlockChainWriter& BlockChainWriter::Lzo(std::span<const std::uint8_t> raw) {
    const std::vector<std::uint8_t> packed = Lzo1xCompressStream(raw);
    // Equal size is refused as well, because a stored size equal to the raw size marks a verbatim
    // block.
    if (packed.size() >= raw.size())
        throw std::logic_error("LZO block does not shrink");
    return Raw(static_cast<std::uint32_t>(raw.size()), static_cast<std::uint32_t>(packed.size()), packed);
}

BlockChainWriter& BlockChainWriter::TwoPass(std::span<const std::uint8_t> raw) {
    const std::vector<std::uint8_t> first = Lzo1xCompressStream(raw);
    const std::vector<std::uint8_t> second = Lzo1xCompressStream(first);
    // Compared with the raw size, not with the first pass: 1000 raw bytes packed to 400 and then
    // to 410 are still accepted.
    if (second.size() >= raw.size())
        throw std::logic_error("two-pass block does not shrink");
    return Raw(static_cast<std::uint32_t>(raw.size()),
               static_cast<std::uint32_t>(second.size()) | vur::Archive::TwoPassFlag, second);
}

BlockChainWriter& BlockChainWriter::Raw(std::uint32_t rawSize, std::uint32_t storedWord,
                                        std::span<const std::uint8_t> stored) {
    AppendU32(bytes_, rawSize);
    AppendU32(bytes_, storedWord);
    bytes_.insert(bytes_.end(), stored.begin(), stored.end());
    return *this;
}

// Only the zero raw size is written, with no stored-size word behind it.
BlockChainWriter& BlockChainWriter::End(std::size_t zeroPadding) {
    AppendU32(bytes_, 0);
    bytes_.insert(bytes_.end(), zeroPadding, 0);
    return *this;
}

BlockChainWriter& BlockChainWriter::Bytes(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

// An empty resource gives an empty chain, and no end word is added. blockSize must be above 0,
// since the loop advances by it.
std::vector<std::uint8_t> BlockChainWriter::Chain(std::span<const std::uint8_t> resource, BlockKind kind,
                                                  std::size_t blockSize) {
    BlockChainWriter writer;
    for (std::size_t p = 0; p < resource.size(); p += blockSize) {
        // The last block takes what is left: 300000 bytes at the default size give blocks of
        // 131072, 131072 and 37856.
        const auto block = resource.subspan(p, std::min(blockSize, resource.size() - p));
        if (kind == BlockKind::Verbatim) {
            writer.Verbatim(block);
            continue;
        }
        const std::vector<std::uint8_t> first = Lzo1xCompressStream(block);
        if (kind == BlockKind::TwoPass) {
            const std::vector<std::uint8_t> second = Lzo1xCompressStream(first);
            // A two-pass block that does not shrink falls through to the single pass, and from
            // there to verbatim.
            if (second.size() < block.size()) {
                writer.Raw(static_cast<std::uint32_t>(block.size()),
                           static_cast<std::uint32_t>(second.size()) | vur::Archive::TwoPassFlag, second);
                continue;
            }
        }
        if (first.size() < block.size())
            writer.Raw(static_cast<std::uint32_t>(block.size()), static_cast<std::uint32_t>(first.size()),
                       first);
        else
            writer.Verbatim(block);
    }
    return writer.Take();
}

std::vector<std::uint8_t> TextLikeBytes(std::size_t n, std::uint32_t seed) {
    static constexpr std::string_view words[] = {
        "the ",     "archive ", "world ",  "object ",   "script ", "of ",    "and ", "a ",
        "texture ", "block ",   "stream ", "loader ",   "key ",    "pack ",  "\n",   "river ",
        "tower ",   "lantern ", "shadow ", "Vorthane ", "gate ",   "stone ", "= 0x", "; ",
    };
    std::vector<std::uint8_t> out;
    // The loop overshoots n by at most 9 bytes, a 9-letter word plus a digit, so the buffer never
    // reallocates.
    out.reserve(n + 16);
    std::uint32_t state = seed;
    while (out.size() < n) {
        // The sequence of Next calls determines the output; adding or reordering one changes the
        // data for every seed.
        const std::string_view word = words[Next(state) % std::size(words)];
        out.insert(out.end(), word.begin(), word.end());
        if (Next(state) % 7 == 0)
            out.push_back(static_cast<std::uint8_t>('0' + Next(state) % 10));
    }
    out.resize(n);
    return out;
}

std::vector<std::uint8_t> BinaryLikeBytes(std::size_t n, std::uint32_t seed) {
    // Records of small integers, floats and repeated headers, as in game data.
    std::vector<std::uint8_t> out;
    // A record has 2 to 7 fields behind two header words, so 16 to 36 bytes, and the last one fits
    // in the spare 64.
    out.reserve(n + 64);
    std::uint32_t state = seed;
    std::uint32_t counter = 0;
    while (out.size() < n) {
        AppendU32(out, 0x0FF7C0DE);
        AppendU32(out, counter++);
        const std::uint32_t fields = 2 + Next(state) % 6;
        for (std::uint32_t i = 0; i < fields; ++i) {
            switch (Next(state) % 4) {
            case 0:
                AppendU32(out, Next(state) % 256);
                break;
            case 1:
                // Steps of 1/128 in the float's mantissa, giving values from 1.0 to 1.4921875.
                AppendU32(out, 0x3F800000u + (Next(state) % 64) * 0x10000u);
                break;
            case 2:
                AppendU32(out, 0);
                break;
            default:
                AppendU32(out, Next(state));
                break;
            }
        }
    }
    // May cut the last record in the middle to return exactly n bytes.
    out.resize(n);
    return out;
}

std::vector<std::uint8_t> RandomBytes(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint8_t> out(n);
    // Mixing the seed gives this generator a different sequence from the other two for the same
    // seed.
    std::uint32_t state = seed ^ 0x9E3779B9u;
    for (auto& b : out)
        b = static_cast<std::uint8_t>(Next(state) >> 4);
    return out;
}

} // namespace Karnwick::Testing
