// The software rasteriser of our Direct3D 9 device. It draws what needs no program: triangle lists,
// strips and fans of pre-transformed vertices (D3DFVF_XYZRHW, or a declaration with POSITIONT, which
// the platform draws without running the vertex program) while no pixel program is bound, through the
// fixed-function texture stages into render target 0. It follows the platform's rules: pixel centres
// on integer coordinates (hence the callers' -0.5 shift), the top-left fill rule on positions snapped to
// 1/256 pixel, culling by winding (clockwise is front), attributes interpolated with the reciprocal w.
// Everything else (programs, untransformed vertices, points and lines, states it does not have) is left
// to the draw's record: nothing is drawn, and the reason is reported.
#pragma once

#include "render/dx9/d3d9/PixelSpans.h"
#include "render/dx9/d3d9/TextureSampler.h"
#include "render/dx9/d3d9/UiSpans.h"
#include "render/dx9/d3d9/VertexReader.h"

#include <array>
#include <cstdint>

namespace Engine::Render::DX9::D3D9 {

// The primitives of one validated draw.
struct DrawInput {
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    UINT primitiveCount = 0;
    // A draw from user memory: its vertices (stream 0) and stride; null for the bound streams.
    const void* userVertices = nullptr;
    UINT userStride = 0;
    // The first index of the draw (null: no indices) and whether indices are 32-bit.
    const void* indices = nullptr;
    bool wideIndices = false;
    INT baseVertex = 0;   // added to every index
    UINT firstVertex = 0; // the vertex of the first element when there are no indices
};

class Rasterizer {
public:
    // Draws into target, with the depth-stencil surface depth (may be null), as the state says. Null
    // when the draw went through the rasteriser, else why it drew nothing.
    const char* Draw(const PipelineState& state, IDirect3DSurface9& target, IDirect3DSurface9* depth,
                     const DrawInput& input);
    // Whether the last drawn draw took a one-pass run (UiSpans.h, OpaqueSpans.h).
    bool LastDrawWasOnePass() const { return onePass_ != nullptr; }
    // Off: every draw takes the general per-channel passes (tests compare the two).
    void AllowOnePass(bool allow) { allowOnePass_ = allow; }

private:
    // a(x, y) = base + dx * x + dy * y, x and y in pixels.
    struct Gradient {
        double base = 0, dx = 0, dy = 0;
    };
    void Triangle(const RasterVertex& first, const RasterVertex& second, const RasterVertex& third,
                  const RasterVertex& flat);
    void Shade(int y, int x, int n);
    void ShadeOnePass(int y, int x, int n);
    // Stage s's texels of the run into texels_.
    void SampleStage(std::size_t s, int y, int x, int n);
    void Evaluate(const Gradient& g, int y, int x, int n, float* out) const;
    void Colour(const std::array<Gradient, 4>& g, int y, int x, int n, Planes& out);

    PixelSetup setup_;
    bool allowOnePass_ = true;
    UiSpanRoutine onePass_ = nullptr; // the run of the draw; null: the general passes
    VertexReader reader_;
    std::array<TextureSampler, RasterStages> samplers_;

    // The triangle being drawn.
    bool perspective_ = false;
    bool constantDiffuse_ = false;
    bool constantSpecular_ = false;
    Gradient depth_;
    Gradient reciprocalW_;
    std::array<Gradient, 4> diffuse_;
    std::array<Gradient, 4> specular_;
    std::array<std::array<Gradient, 2>, RasterStages> coordinates_;

    // Work space of one run of pixels.
    float inverseW_[SpanPixels];
    float z_[SpanPixels];
    float u_[SpanPixels];
    float v_[SpanPixels];
    std::uint32_t texels_[SpanPixels];
    std::uint32_t diffuseArgb_[SpanPixels];
    std::uint8_t mask_[SpanPixels];
    Planes diffusePlanes_;
    Planes specularPlanes_;
    Planes factorPlanes_;
    Planes whitePlanes_;
    std::array<Planes, RasterStages> texturePlanes_;
    Planes work_[2];
};

} // namespace Engine::Render::DX9::D3D9
