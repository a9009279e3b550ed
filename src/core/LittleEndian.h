// Little-endian words of the game files, read from and written to bytes whose bounds the caller checked.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace Engine {

// On a little-endian processor a word is one load: the byte-by-byte form is not always folded into one
// inside loops that also store.
inline std::uint16_t LoadU16(const std::uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint16_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    } else {
        return static_cast<std::uint16_t>(p[0] | p[1] << 8);
    }
}

inline std::uint32_t LoadU32(const std::uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    } else {
        return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    }
}

inline void StoreU32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

inline std::uint64_t LoadU64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(LoadU32(p)) | static_cast<std::uint64_t>(LoadU32(p + 4)) << 32;
}

inline void StoreU64(std::uint8_t* p, std::uint64_t v) {
    StoreU32(p, static_cast<std::uint32_t>(v));
    StoreU32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

// The word that a four-character tag such as "SAVE" is stored as.
inline std::uint32_t TagWord(std::string_view tag) {
    return LoadU32(reinterpret_cast<const std::uint8_t*>(tag.data()));
}

} // namespace Engine
