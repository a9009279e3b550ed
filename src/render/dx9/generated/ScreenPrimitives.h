// Geometry put on the screen without the world transform: a one-colour rectangle over (a fraction of)
// the viewport through the dynamic vertex buffer, indexed triangles already in screen space through the
// fixed-function stages, and generated geometry anchored to the camera through the lit draw.
#pragma once

#include <cstdint>
#include <vector>

struct IDirect3DBaseTexture9;

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

// The pre-transformed vertex of the screen draws (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1).
struct ScreenVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f, rhw = 1.0f;
    std::uint32_t colour = 0; // D3DCOLOR: alpha, red, green, blue from the top byte
    float u = 0.0f, v = 0.0f;
};
static_assert(sizeof(ScreenVertex) == 28);
inline constexpr std::uint32_t ScreenVertexFormat = 0x144;

// A rectangle from (x, y) of the viewport's size times the scales, corners shifted by half a pixel, in
// one colour (red in the low byte) with a blend kind (0-15). Nothing without a renderer and its device,
// or when the vertex program cannot be bound.
void DrawScreenRectangle(vur::render::PcRenderContext* context, float x, float y, float widthScale,
                         float heightScale, std::uint32_t colour, std::uint32_t blendKind);

// Indexed triangles in screen space. Positions hold three floats a vertex (x and y used); colours are
// red in the low byte. Material mode picks the colour by the render-mode word's colour source; raw mode
// takes the constant colour (or the vertex colours). Without pixel units the positions are on a 640 x 480
// screen scaled to the back buffer.
struct ScreenTriangles {
    const float* positions = nullptr;
    std::uint32_t vertexCount = 0;
    const std::uint16_t* indices = nullptr;
    const std::uint16_t* uvIndices = nullptr;
    const float* uvs = nullptr;
    std::uint32_t uvCount = 0;
    const std::uint32_t* colours = nullptr; // one a vertex, or none
    std::uint32_t indexCount = 0;
    IDirect3DBaseTexture9* texture = nullptr;
    std::uint32_t colour = 0xFFFFFFFFu;
    std::uint32_t word = 0; // render-mode word
    std::uint8_t alphaReference = 0;
    std::uint8_t alpha = 0xFF;
    const float* uvMatrix = nullptr; // 2 x 3: u' = m0 u + m2 v + m4, v' = m1 u + m3 v + m5
    std::uint8_t materialMode = 0;
    std::uint8_t pixelUnits = 0;
};
// Nothing outside a frame, with a stream missing or fewer than 3 indices; an index past the vertices
// leaves out that one vertex, and the list draws vertices / 3 triangles.
void DrawScreenTriangles(vur::render::PcRenderContext* context, const ScreenTriangles& triangles);
// The vertex list DrawScreenTriangles hands to the device (for the draw and its tests); the list is kept
// by the caller and only grows.
void BuildScreenVertices(const vur::render::PcRenderContext& context, const ScreenTriangles& triangles,
                         std::vector<ScreenVertex>& out);

// Generated geometry placed by its caller (3 floats a position, 2 a uv, colours red low), drawn by the lit
// draw with the camera-facing matrix of the view frame and the given render-flag word.
struct AnchoredGeometry {
    const float* positions = nullptr;
    std::uint32_t vertexCount = 0;
    const float* uvs = nullptr;
    std::uint32_t uvCount = 0;
    const std::uint16_t* indices = nullptr;
    const std::uint16_t* uvIndices = nullptr;
    std::uint32_t indexCount = 0;
    const std::uint32_t* colours = nullptr;
    std::uint32_t colourCount = 0;
};
void DrawScreenAnchoredGeometry(vur::render::PcRenderContext* context, const AnchoredGeometry& geometry,
                                std::uint32_t renderFlags);

// After a draw that set the device itself: every state group and the draw flags are sent again, the
// current texture selection is forgotten and the next lit draw binds its vertex program again.
void ForgetRendererState(vur::render::PcRenderContext* context);

} // namespace Engine::Render::DX9
