// Resource keys: 32-bit names of archive resources. The top byte sorts them into classes that decide how
// a key is read while a pack is open.
#pragma once

#include <cstdint>

namespace Engine::Resource {

// 0 and 0xFFFFFFFF name no resource.
inline constexpr std::uint32_t NullKey = 0;
inline constexpr std::uint32_t InvalidKey = 0xFFFFFFFFu;
constexpr bool IsNoKey(std::uint32_t key) {
    return key == NullKey || key == InvalidKey;
}

// Base keys of the open pack: the low 20 bits of the pack opened last are OR-ed in.
inline constexpr std::uint32_t PackBaseKeyA = 0xFF400000u;
inline constexpr std::uint32_t PackBaseKeyB = 0xFF800000u;
// Classes by top byte: keys of the open pack, and language packs.
inline constexpr std::uint32_t OpenPackClass = 0xFE;
inline constexpr std::uint32_t LanguagePackClass = 0xFD;

constexpr std::uint32_t KeyClass(std::uint32_t key) {
    return key >> 24;
}

// Folds an ordinary key to its pack key: the low 16 bits stay, the low four bits of the top byte move to
// bits 16-19, and bits 16-23 and the top byte's high four bits are dropped; the top byte becomes 0xFF.
// The two base keys and the 0xFD and 0xFE classes stay as they are.
constexpr std::uint32_t NormalizeKey(std::uint32_t key) {
    if (key == PackBaseKeyA || key == PackBaseKeyB || KeyClass(key) == LanguagePackClass ||
        KeyClass(key) == OpenPackClass)
        return key;
    return 0xFF000000u | ((key >> 8) & 0x000F0000u) | (key & 0x0000FFFFu);
}

} // namespace Engine::Resource
