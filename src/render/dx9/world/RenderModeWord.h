// The alpha-test and cull record that deferred world draws keep with their state.
#pragma once

#include <cstdint>

namespace Engine::Render::DX9 {

namespace BlendMode {
inline constexpr std::uint32_t Shift = 16;
inline constexpr std::uint32_t Mask = 0xF0000;
} // namespace BlendMode

struct AlphaCullRecord {
    std::uint8_t alphaTest = 0;
    std::uint8_t alphaReference = 0;
    std::uint8_t reserved[2] = {};
    std::uint32_t cullMode = 0; // D3DCULL
};

AlphaCullRecord MakeAlphaCullRecord(std::uint32_t word, std::uint8_t alphaReference, std::uint32_t drawFlags);

// Whether blend mode `mode` lets fog through: none of the mode's bits 2 and 3, or the fogged additive
// mode of the game (7 in the first game, 14 in the others).
bool BlendModeAllowsFog(std::uint32_t mode, int gameIndex);

} // namespace Engine::Render::DX9
