// The rasteriser's per-pixel work on short runs of pixels of one row, one channel at a time (8-bit
// values in 16-bit lanes): the texture stages, the alpha and depth tests, blending and the write into
// the render target. Products of 8-bit values are rounded to the nearest (a * b / 255).
#pragma once

#include "render/dx9/d3d9/PixelSetup.h"

#include <array>
#include <cstdint>

namespace Engine::Render::DX9::D3D9 {

inline constexpr int SpanPixels = 64;
using Plane = std::array<std::uint16_t, SpanPixels>;
using Planes = std::array<Plane, 4>; // red, green, blue, alpha

inline std::uint32_t Mul255(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// Lane i of the planes as an A8R8G8B8 pixel.
inline std::uint32_t PackPlanes(const Planes& planes, int i) {
    const auto j = static_cast<std::size_t>(i);
    return (std::uint32_t{planes[Alpha][j]} << 24) | (std::uint32_t{planes[Red][j]} << 16) |
           (std::uint32_t{planes[Green][j]} << 8) | planes[Blue][j];
}

// A8R8G8B8 pixels into planes, and a colour into every lane.
void UnpackArgb(const std::uint32_t* pixels, int n, Planes& out);
void FillPlanes(std::uint32_t argb, Planes& out);

// What the stages read besides the current colour; textures[s] is stage s's sample (white when it has
// no texture).
struct StageInputs {
    const Planes* diffuse = nullptr;
    const Planes* specular = nullptr;
    const Planes* factor = nullptr;
    std::array<const Planes*, RasterStages> textures{};
};

// Runs the set-up's stages (and the specular add) over n pixels; the result lies in one of the two
// work buffers, which the returned pointer names.
const Planes* CombineStages(const PixelSetup& setup, const StageInputs& inputs, int n, Planes& first,
                            Planes& second);

// Clears mask[i] for the pixels whose alpha fails the alpha test.
void AlphaTest(const PixelSetup& setup, const Plane& alpha, int n, std::uint8_t* mask);
// The depth test of n pixels of row y from x, with the depths z in 0..1: clears mask[i] where it fails
// and, when write, stores the depth of the pixels that pass. False when no pixel passes.
bool DepthTest(const PixelSetup& setup, int x, int y, const float* z, int n, std::uint8_t* mask, bool write);
// Blends the colours with the target and writes the pixels whose mask is set.
void WritePixels(const PixelSetup& setup, int x, int y, const Planes& colour, int n,
                 const std::uint8_t* mask);

} // namespace Engine::Render::DX9::D3D9
