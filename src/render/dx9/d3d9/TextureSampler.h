// Texture sampling of the rasteriser: one level of a texture, chosen per triangle from the texture
// coordinates' rate of change when mipmaps are filtered, read with point or bilinear filtering and the
// WRAP, CLAMP or BORDER address modes. A8R8G8B8 and X8R8G8B8 levels are read in place, DXT1/3/5 levels
// through a small cache of decoded blocks, the other colour formats of the layer through their colour
// conversion. Texel centres lie at half-texel offsets, as on the platform.
#pragma once

#include "render/dx9/d3d9/PipelineState.h"
#include "render/dx9/d3d9/PixelMemory.h"

#include <array>
#include <cstdint>

struct IDirect3DBaseTexture9;

namespace Engine::Render::DX9::D3D9 {

// Why a texture cannot be sampled (format, address mode, sRGB reads); null when it can.
const char* SamplingProblem(const IDirect3DBaseTexture9& texture,
                            const std::array<DWORD, SamplerTypeCount>& states);

class TextureSampler {
public:
    // Chooses the level and the filter for a triangle whose texture coordinates change by the given
    // amounts per pixel (in 0..1 units) across x and y.
    void Prepare(const IDirect3DBaseTexture9& texture, const std::array<DWORD, SamplerTypeCount>& states,
                 float dudx, float dvdx, float dudy, float dvdy);
    // Colours (A8R8G8B8) at n coordinate pairs.
    void Sample(const float* u, const float* v, int n, std::uint32_t* out);
    // Colours at n points of a run whose coordinates change by the same step from pixel to pixel (no
    // perspective), in fixed point; false (nothing sampled) for what only Sample reads: other formats or
    // address modes, or coordinates far outside the texture.
    bool SampleRun(double u, double du, double v, double dv, int n, std::uint32_t* out);

    bool Linear() const { return linear_; }

private:
    enum class Reader : std::uint8_t { Argb, Xrgb, Dxt, Converted };
    std::uint32_t Texel(int x, int y);
    std::uint32_t DxtTexel(int x, int y);
    template <bool Linear, DWORD Address>
    void SampleArgb(const float* u, const float* v, int n, std::uint32_t* out);
    template <bool Linear, DWORD Address>
    void SampleArgbRun(std::int64_t x, std::int64_t dx, std::int64_t y, std::int64_t dy, int n,
                       std::uint32_t* out);
    bool CopyRun(std::int64_t x, std::int64_t dx, std::int64_t y, std::int64_t dy, int n, std::uint32_t* out);
    template <bool Linear> void SampleAny(const float* u, const float* v, int n, std::uint32_t* out);

    const PixelMemory* level_ = nullptr;
    D3DFORMAT format_ = D3DFMT_UNKNOWN;
    Reader reader_ = Reader::Argb;
    std::uint32_t unitBytes_ = 4;
    int width_ = 1;
    int height_ = 1;
    int levelIndex_ = 0;
    bool linear_ = false;
    DWORD addressU_ = D3DTADDRESS_WRAP;
    DWORD addressV_ = D3DTADDRESS_WRAP;
    std::uint32_t border_ = 0;
    // Decoded DXT blocks, four kept by the low bits of their block coordinates.
    struct Block {
        int x = -1, y = -1;
        std::array<std::uint32_t, 16> texels{};
    };
    std::array<Block, 4> blocks_{};
};

} // namespace Engine::Render::DX9::D3D9
