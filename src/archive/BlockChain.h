// Block chains: how archive entries store a resource cut into blocks of at most 131072 bytes, each kept
// verbatim or compressed with LZO1X, once or twice over.
//
// Each block is {u32 raw size R, u32 stored word W, C stored bytes} where C is W's low 31 bits and W's
// bit 31 asks for two LZO1X passes. C = R stores the raw bytes themselves. A chain ends exactly at the end
// of the stored bytes, or with a raw size of 0 followed by nothing but zero bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vur::Archive {

inline constexpr std::uint32_t MaxBlockRawSize = 0x20000;
inline constexpr std::uint32_t TwoPassFlag = 0x80000000u;
inline constexpr std::size_t BlockHeaderSize = 8;

struct BlockChainScan {
    bool valid = false;
    std::uint32_t totalRawSize = 0; // sum of the blocks' raw sizes
};

// Checks the whole chain without decompressing anything. Null or empty input is not a chain.
BlockChainScan ScanBlockChain(const std::uint8_t* stored, std::size_t length);

// Decompresses a whole chain into output, sized once to the total raw size. False for an invalid chain or
// any block that fails; the output is then empty.
bool DecompressBlockChain(const std::uint8_t* stored, std::size_t length, std::vector<std::uint8_t>& output);

// DecompressBlockChain for a chain held in buffer, decoded within that buffer: on success the buffer holds
// exactly the resource, on failure (an invalid chain or a failing block) it is empty. The chain is moved up
// only as far as its compressed blocks need, so the buffer grows to at most the chain's length plus that
// shift, or the total raw size when larger.
bool DecompressBlockChainInPlace(std::vector<std::uint8_t>& buffer);

// Decompresses one compressed block's C stored bytes (C = the stored word's low 31 bits) into exactly
// rawSize bytes at destination. Two passes when the stored word's bit 31 is set; the first pass may
// produce at most MaxBlockRawSize bytes.
bool DecompressBlock(const std::uint8_t* stored, std::uint32_t storedWord, std::uint8_t* destination,
                     std::uint32_t rawSize);

} // namespace vur::Archive
