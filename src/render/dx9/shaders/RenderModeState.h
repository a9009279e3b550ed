// The render-mode record of the renderer object: how the next world draw should look (render-mode word,
// alpha reference, texture selector and textures, colour, fog and depth-bias values) with a word of dirty
// state groups. Setting fields is cheap; PcRenderContext::ApplyTextureStages sends the dirty groups and
// changed draw flags just before a draw. Deferred draws copy the whole record, so it stays a plain value.
#pragma once

#include "render/dx9/d3d9/D3D9.h"
#include "render/dx9/resources/VertexBuffers.h"

#include <cstdint>
#include <type_traits>

namespace Engine::Render::DX9 {

// The vertex streams of the next draw by vertex format (17: none); the dynamic buffer replaces the
// static stream-0 buffer when set.
struct RenderVertexBinding {
    std::uint32_t format = 17;
    StaticVertexBuffer* stream0 = nullptr;
    DynamicVertexBuffer* dynamic = nullptr;
    StaticVertexBuffer* stream1 = nullptr;
    IDirect3DVertexBuffer9* sentStream0 = nullptr;
    IDirect3DVertexBuffer9* sentStream1 = nullptr;
};

namespace RenderModeBits {
inline constexpr std::uint32_t WrapU = 0x1;
inline constexpr std::uint32_t WrapV = 0x2;
inline constexpr std::uint32_t Filtered = 0x4;
inline constexpr std::uint32_t AlphaCapableA = 0x8;
inline constexpr std::uint32_t AlphaTest = 0x10;
inline constexpr std::uint32_t AlphaCapableB = 0x20;
inline constexpr std::uint32_t AlphaOnly = 0x40;
inline constexpr std::uint32_t AlphaTestBelow = 0x80;
inline constexpr std::uint32_t NoDepthWrite = 0x200;
inline constexpr std::uint32_t AlphaFromFactor = 0x400;
inline constexpr std::uint32_t ColourSource = 0xE000;
} // namespace RenderModeBits

namespace DirtyGroup {
inline constexpr std::uint32_t Sampler = 0x1;
inline constexpr std::uint32_t ColourWrite = 0x2;
inline constexpr std::uint32_t AlphaTest = 0x4;
inline constexpr std::uint32_t DepthWrite = 0x10;
inline constexpr std::uint32_t Blending = 0x20;
inline constexpr std::uint32_t Fog = 0x200;
inline constexpr std::uint32_t TextureFactor = 0x400;
inline constexpr std::uint32_t DepthBias = 0x800;
inline constexpr std::uint32_t VertexBinding = 0x1000;
} // namespace DirtyGroup

namespace DrawFlag {
inline constexpr std::uint32_t DepthTest = 1u << 24;
inline constexpr std::uint32_t NoCulling = 1u << 11;
inline constexpr std::uint32_t OtherWinding = 1u << 13;
inline constexpr std::uint32_t FogAllowed = 1u << 14;
} // namespace DrawFlag

// Selectors of the shadow maps; -1 and other negative values: no texture.
inline constexpr std::int32_t ShadowMapSelector0 = static_cast<std::int32_t>(0x80000000u);
inline constexpr std::int32_t ShadowMapSelector1 = static_cast<std::int32_t>(0x80000001u);

struct RenderModeState {
    std::uint32_t lastDrawFlags = 0xFFFFFFFFu;
    std::uint32_t colour = 0; // 0xAABBGGRR
    std::uint32_t alphaReference = 0;
    std::int32_t textureSelector = 0;
    std::uint32_t word = 0;
    bool colourWriteOverride = false;
    bool colourWriteRgb = false;
    bool colourWriteAlpha = false;
    IDirect3DBaseTexture9* currentTexture = nullptr;
    IDirect3DBaseTexture9* textureOverride = nullptr;
    std::uint32_t dirtyGroups = 0xFFFFFFFFu;
    std::uint32_t applyEnabled = 1;
    std::uint32_t fogAllowed = 0;
    std::uint32_t fogOn = 0;
    std::uint32_t fogColour = 0;
    float slopeScaleDepthBias = 0.0f;
    float depthBias = 0.0f;
    RenderVertexBinding binding;
    bool alphaWriteAllowed = false;
};
static_assert(std::is_trivially_copyable_v<RenderModeState>);

} // namespace Engine::Render::DX9
