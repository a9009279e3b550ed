// The alpha-blend state of the 17 blend modes: factor numbers (0 zero, 1 one, 2 source alpha, 3 inverse
// source alpha, 4 destination alpha, 5 inverse destination alpha, 6 source colour, 7 inverse source
// colour, 8 destination colour) and each mode's source and destination pair.
#pragma once

#include "render/dx9/d3d9/D3D9.h"

#include <array>
#include <cstdint>

namespace Engine::Render::DX9 {

struct BlendFactorPair {
    std::uint8_t source;
    std::uint8_t destination;
};

inline constexpr std::array<BlendFactorPair, 17> BlendModeFactors = {{
    {1, 0},
    {2, 3},
    {3, 2},
    {1, 1},
    {2, 1},
    {4, 1},
    {1, 2},
    {1, 4},
    {0, 2},
    {0, 3},
    {0, 4},
    {0, 5},
    {0, 6},
    {0, 7},
    {8, 6},
    {2, 0},
    {2, 2},
}};

// D3DBLEND_ZERO for any number past 8.
D3DBLEND BlendFactorToD3D(std::uint32_t factor);
// Decodes the word's blend mode for the game; an undecodable word sets nothing.
void ApplyBlendMode(IDirect3DDevice9* device, int gameIndex, std::uint32_t word);

} // namespace Engine::Render::DX9
