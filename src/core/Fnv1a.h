// FNV-1a, 64-bit, over bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace Engine {

inline constexpr std::uint64_t Fnv1a64Basis = 0xcbf29ce484222325ull;
inline constexpr std::uint64_t Fnv1a64Prime = 0x100000001b3ull;

// Continues a hash over more bytes; start with Fnv1a64Basis.
inline std::uint64_t Fnv1a64(std::span<const std::uint8_t> bytes, std::uint64_t hash = Fnv1a64Basis) {
    for (const std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= Fnv1a64Prime;
    }
    return hash;
}

} // namespace Engine
