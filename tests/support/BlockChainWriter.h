// Fixture writer for block chains: blocks stored verbatim, compressed with LZO1X once or twice, or
// written raw (any header words, for damaged chains), and the zero-word end. Also a whole-stream LZO1X-1
// compressor built on the engine's core (core, trailing literals, end-of-stream marker).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace Karnwick::Testing {

// A complete LZO1X-1 stream of the input.
std::vector<std::uint8_t> Lzo1xCompressStream(std::span<const std::uint8_t> input);

enum class BlockKind { Verbatim, Lzo, TwoPass };

class BlockChainWriter {
public:
    // C = R: the raw bytes themselves; twoPassFlag sets bit 31 of the stored word (ignored by readers).
    BlockChainWriter& Verbatim(std::span<const std::uint8_t> raw, bool twoPassFlag = false);
    // LZO1X-compressed block. Throws std::logic_error when the compressed form is not smaller than raw.
    BlockChainWriter& Lzo(std::span<const std::uint8_t> raw);
    // Compressed twice over, with the two-pass flag. Throws std::logic_error when the result is not
    // smaller than raw.
    BlockChainWriter& TwoPass(std::span<const std::uint8_t> raw);
    // Any block: the two header words as given, then the stored bytes.
    BlockChainWriter& Raw(std::uint32_t rawSize, std::uint32_t storedWord,
                          std::span<const std::uint8_t> stored);
    // A raw size of 0, then zeroPadding zero bytes.
    BlockChainWriter& End(std::size_t zeroPadding = 0);
    // Arbitrary trailing bytes.
    BlockChainWriter& Bytes(std::span<const std::uint8_t> bytes);

    const std::vector<std::uint8_t>& Data() const { return bytes_; }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

    // A whole resource cut into blocks of blockSize (at most 131072) and stored as kind; blocks that
    // do not shrink are stored verbatim, as the games' packer does.
    static std::vector<std::uint8_t> Chain(std::span<const std::uint8_t> resource, BlockKind kind,
                                           std::size_t blockSize = 0x20000);

private:
    std::vector<std::uint8_t> bytes_;
};

// Test data generators (deterministic from the seed).
std::vector<std::uint8_t> TextLikeBytes(std::size_t n, std::uint32_t seed);
std::vector<std::uint8_t> BinaryLikeBytes(std::size_t n, std::uint32_t seed);
std::vector<std::uint8_t> RandomBytes(std::size_t n, std::uint32_t seed);

} // namespace Karnwick::Testing
