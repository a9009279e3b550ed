// DXT1, DXT3 and DXT5 blocks to and from 4x4 pixels of 8-bit red, green, blue and alpha (row by row).
// Encoding goes through Debian's stb_dxt; DXT1 keeps no transparency when encoded.
#pragma once

#include "render/dx9/d3d9/Types.h"

#include <cstdint>

namespace Engine::Render::DX9::D3D9 {

void DecodeDxtBlock(D3DFORMAT format, const std::uint8_t* block, std::uint8_t rgba[64]);
void EncodeDxtBlock(D3DFORMAT format, const std::uint8_t rgba[64], std::uint8_t* block);

} // namespace Engine::Render::DX9::D3D9
