// Data for the archive benchmarks: the same text-like, binary-like and random generators the archive
// tests use, so that benchmark and test data stay alike.
#pragma once

#include "support/BlockChainWriter.h"

#include <cstdint>
#include <vector>

namespace Karnwick::Bench {

inline void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline std::vector<std::uint8_t> TextLike(std::size_t n, std::uint32_t seed) {
    return Testing::TextLikeBytes(n, seed);
}
inline std::vector<std::uint8_t> BinaryLike(std::size_t n, std::uint32_t seed) {
    return Testing::BinaryLikeBytes(n, seed);
}
inline std::vector<std::uint8_t> RandomBytes(std::size_t n, std::uint32_t seed) {
    return Testing::RandomBytes(n, seed);
}

} // namespace Karnwick::Bench
