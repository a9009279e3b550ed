// The software rasteriser of our Direct3D 9 device. It draws triangle lists, strips and fans: vertices
// pre-transformed (D3DFVF_XYZRHW, or a declaration with POSITIONT, which the platform draws without
// running the vertex program) go straight to the triangles; others go through the vertex stage (the
// bound vertex program or the fixed-function transform, VertexStage.h), each vertex a draw uses once,
// then the clipper (Clipper.h). Pixels go through the fixed-function texture stages or the bound ps.1.x
// program (PixelProgram.h), vertex fog, the alpha and depth tests and blending into render target 0. It
// follows the platform's rules: pixel centres on integer coordinates (hence the callers' -0.5 shift for
// pre-transformed vertices), the top-left fill rule on positions snapped to 1/256 pixel, culling by
// winding (clockwise is front), attributes interpolated with the reciprocal w. Everything else (points
// and lines, programs compiled from HLSL, states it does not have) is left to the draw's record:
// nothing is drawn, and the reason is reported.
#pragma once

#include "render/dx9/d3d9/Clipper.h"
#include "render/dx9/d3d9/PixelProgram.h"
#include "render/dx9/d3d9/PixelSpans.h"
#include "render/dx9/d3d9/TextureSampler.h"
#include "render/dx9/d3d9/UiSpans.h"
#include "render/dx9/d3d9/VertexReader.h"
#include "render/dx9/d3d9/VertexStage.h"

#include <array>
#include <cstdint>
#include <vector>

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
    // Indexed draws: every index lies in [minIndex, minIndex + vertexCount).
    UINT minIndex = 0;
    UINT vertexCount = 0;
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
    // On while an occlusion query is open: the samples that pass the depth, alpha and kill tests are
    // counted (draws then take the general passes, which know each pixel's fate).
    void CountSamples(bool count) { counting_ = count; }
    std::uint64_t SamplesPassed() const { return samplesPassed_; }

private:
    // a(x, y) = base + dx * x + dy * y, x and y in pixels.
    struct Gradient {
        double base = 0, dx = 0, dy = 0;
    };
    void Triangle(const RasterVertex& first, const RasterVertex& second, const RasterVertex& third,
                  const RasterVertex& flat);
    // The draw's vertices through the vertex stage and the clipper.
    void ProcessedTriangles(const DrawInput& input);
    // The perspective-correct coordinates of stage s's set for a run, components up to count.
    void Coordinates(std::size_t s, int count, int y, int x, int n);
    void ApplyFog(const Planes& colour, int y, int x, int n);
    void Shade(int y, int x, int n);
    void ShadeOnePass(int y, int x, int n);
    // Stage s's texels of the run into texels_.
    void SampleStage(std::size_t s, int y, int x, int n);
    void Evaluate(const Gradient& g, int y, int x, int n, float* out) const;
    void Colour(const std::array<Gradient, 4>& g, int y, int x, int n, Planes& out);

    PixelSetup setup_;
    bool allowOnePass_ = true;
    bool counting_ = false;
    std::uint64_t samplesPassed_ = 0;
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
    std::array<std::array<Gradient, 4>, RasterStages> coordinates_;
    std::array<int, RasterStages> components_{}; // coordinate components each stage interpolates
    Gradient fog_;
    bool constantFog_ = true;
    float flatFog_ = 1.0f;

    // Vertex processing.
    VertexStage vertexStage_;
    Clipper clipper_;
    std::vector<std::uint32_t> numbers_;   // the vertices the draw uses, each once
    std::vector<std::uint32_t> elementSlot_; // element -> its vertex in the stage's output
    std::vector<std::uint32_t> stamp_;     // per vertex of the range: the draw that numbered it
    std::vector<std::uint32_t> slot_;
    std::uint32_t generation_ = 0;

    // Pixel programs.
    PixelMachine pixelMachine_;
    std::array<PixelStage, RasterStages> pixelStages_{};
    std::array<std::array<std::array<float, SpanPixels>, 4>, RasterStages> runCoordinates_{};
    std::array<RunCoordinates, RasterStages> steppedCoordinates_{};
    Planes programOut_;
    Planes fogged_;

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
