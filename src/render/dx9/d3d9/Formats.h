// Pixel formats as the layer stores them: bytes per pixel or per 4x4 block, what kind of surface they
// can be, level geometry, and colour conversion to and from a D3DCOLOR.
#pragma once

#include "render/dx9/d3d9/Types.h"

#include <cstdint>

namespace Engine::Render::DX9::D3D9 {

enum class FormatKind : std::uint8_t { Unknown, Colour, Compressed, Depth };

struct FormatInfo {
    FormatKind kind = FormatKind::Unknown;
    // Bytes of one pixel, or of one 4x4 block for the compressed formats.
    std::uint32_t unitBytes = 0;
    bool stencil = false;
    // A colour format that Clear, StretchRect and the mip filter convert.
    bool convertible = false;
};

FormatInfo DescribeFormat(D3DFORMAT format);
bool IsCompressed(D3DFORMAT format);
bool IsDepth(D3DFORMAT format);

// One level of a surface: its size in pixels, and its rows of pixels or of 4-pixel-high blocks.
struct LevelGeometry {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t rowBytes = 0;
    std::uint32_t rows = 0;
};

LevelGeometry DescribeLevel(D3DFORMAT format, std::uint32_t width, std::uint32_t height);
// max(1, side >> level).
std::uint32_t LevelSide(std::uint32_t side, std::uint32_t level);
// Levels of a full chain down to 1 x 1.
std::uint32_t FullChainLevels(std::uint32_t width, std::uint32_t height);

// A convertible format's pixel to and from a D3DCOLOR (alpha, red, green, blue); formats without alpha
// read as opaque.
D3DCOLOR ReadColour(D3DFORMAT format, const std::uint8_t* pixel);
void WriteColour(D3DFORMAT format, D3DCOLOR colour, std::uint8_t* pixel);

std::uint16_t FloatToHalf(float value);
float HalfToFloat(std::uint16_t half);

} // namespace Engine::Render::DX9::D3D9
