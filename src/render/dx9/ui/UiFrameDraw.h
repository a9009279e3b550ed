// Drawing a UI frame over the current target: pre-transformed, textured, blended triangles in chunks of
// 1536 vertices from user memory, inside a saved and restored device state.
#pragma once

#include "core/UIFrame.h"
#include "render/dx9/d3d9/D3D9.h"

#include <cstdint>

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

// The device state the UI draw changes, captured before and put back after.
struct UiStateBackup {
    IDirect3DDevice9* device = nullptr;
    bool captured = false;
    D3DVIEWPORT9 viewport{};
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexBuffer9* stream = nullptr;
    IDirect3DBaseTexture9* texture = nullptr;
    DWORD fvf = 0;
    UINT streamOffset = 0;
    UINT streamStride = 0;
    UINT streamFrequency = 0;
    DWORD renderStates[14] = {};
    DWORD samplerStates[5] = {};
    DWORD stageStates[9] = {};
    DWORD stage1ColourOp = 0;

    bool Capture();
    void Restore();
};

// The vertex of the UI draw (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1).
struct UiVertex {
    float x, y, z, rhw;
    std::uint32_t colour;
    float u, v;
};
inline constexpr std::uint32_t UiVertexFvf = 0x144;
inline constexpr std::uint32_t UiChunkVertices = 1536;

// A UI-frame vertex as the device draws it: in pixels shifted by -0.5, the colour's red, green and blue
// halved (the stage doubles them again).
UiVertex ToDeviceVertex(const UIFrame::Vertex& vertex, float width, float height);

// Draws the frame when the context's device is the image cache's, the frame has a size and a scene is
// open; images not used for three UI frames are released first.
void DrawUIFrame(vur::render::PcRenderContext* context, const UIFrame& frame);

// Clears the frame target, draws the UI frame the callback fills, and presents; false when nothing was
// presented (no renderer, a lost device, a failed clear).
bool RenderUIOnlyFrame(const UIFrameBuilder& callback);

} // namespace Engine::Render::DX9
