// What the rasteriser does with the pixels of one draw, read once from the device state: texture stages
// 0 to 3 of the fixed-function pipeline, specular add, alpha test, depth test and write, blending and
// colour writes into render target 0, and the rectangle that may be drawn (viewport, scissor rectangle,
// target). DescribePixels refuses what the rasteriser does not do, with the reason; such a draw stays
// recorded and draws nothing.
#pragma once

#include "render/dx9/d3d9/PipelineState.h"
#include "render/dx9/d3d9/PixelMemory.h"
#include "render/dx9/d3d9/VertexReader.h"

#include <array>
#include <cstdint>

struct IDirect3DBaseTexture9;
struct IDirect3DSurface9;

namespace Engine::Render::DX9::D3D9 {

struct PixelProgram;

struct StageSetup {
    DWORD colourOp = D3DTOP_DISABLE;
    DWORD alphaOp = D3DTOP_DISABLE;
    std::array<DWORD, 2> colourArgs{};
    std::array<DWORD, 2> alphaArgs{};
    // The stage reads D3DTA_TEXTURE; texture null: no texture is bound, which reads opaque white.
    bool samples = false;
    const IDirect3DBaseTexture9* texture = nullptr;
    const std::array<DWORD, SamplerTypeCount>* samplerStates = nullptr;
    int coordinateSet = -1;
    // D3DTTFF_PROJECTED: the coordinates are divided by their component projectComponent.
    bool projected = false;
    int projectComponent = 3;
    // A depth texture, read by compare samples (pixel programs only).
    bool depthTexture = false;
};

struct PixelSetup {
    int stageCount = 0;
    std::array<StageSetup, RasterStages> stages{};
    bool readsSpecular = false;
    bool specularAdd = false;
    // A ps.1.x pixel program replaces the stages' operations (stages then only name textures).
    const PixelProgram* program = nullptr;
    // Vertex fog: the colour moves toward fogColour as the interpolated fog factor falls.
    bool fog = false;
    std::uint32_t fogColour = 0;
    float depthBias = 0.0f;
    float slopeScaleDepthBias = 0.0f;
    bool flatShading = false;
    DWORD cull = D3DCULL_CCW;
    std::uint32_t textureFactor = 0;

    bool alphaTest = false;
    DWORD alphaFunc = D3DCMP_ALWAYS;
    std::uint32_t alphaRef = 0;

    PixelMemory* depth = nullptr; // null: no depth test or write
    D3DFORMAT depthFormat = D3DFMT_UNKNOWN;
    DWORD depthFunc = D3DCMP_ALWAYS;
    bool depthWrite = false;

    bool blend = false;
    DWORD colourSource = D3DBLEND_ONE;
    DWORD colourDestination = D3DBLEND_ZERO;
    DWORD alphaSource = D3DBLEND_ONE;
    DWORD alphaDestination = D3DBLEND_ZERO;

    PixelMemory* target = nullptr;
    bool targetAlpha = true;     // A8R8G8B8; X8R8G8B8 reads its alpha as opaque
    std::uint32_t writeMask = 0; // the bits of an A8R8G8B8 pixel that are written

    // The pixels that may be drawn: left <= x < right, top <= y < bottom.
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Fills the set-up for a draw into target (render target 0) with the depth-stencil surface (may be
// null); null when the rasteriser draws it, else the reason it does not. With a pixel program bound,
// stages 0-3 only name the textures the program samples.
const char* DescribePixels(const PipelineState& state, IDirect3DSurface9& target, IDirect3DSurface9* depth,
                           PixelSetup& out);

} // namespace Engine::Render::DX9::D3D9
