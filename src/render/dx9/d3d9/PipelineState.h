// Every state a device keeps behind its Set and Get calls, and what a state block captures: render,
// sampler and texture-stage states, textures, streams, indices, vertex input, shaders, shader constants,
// transforms, the viewport and the scissor rectangle. Bound objects are held by counted references.
#pragma once

#include "render/dx9/d3d9/Types.h"
#include "render/dx9/d3d9/Unknown.h"

#include <array>
#include <cstdint>
#include <vector>

struct IDirect3DBaseTexture9;
struct IDirect3DVertexBuffer9;
struct IDirect3DIndexBuffer9;
struct IDirect3DVertexDeclaration9;
struct IDirect3DVertexShader9;
struct IDirect3DPixelShader9;

namespace Engine::Render::DX9::D3D9 {

inline constexpr DWORD RenderStateCount = 256;
inline constexpr DWORD SamplerTypeCount = 14;
inline constexpr DWORD StageTypeCount = 33;
inline constexpr DWORD StageCount = 8;
// Samplers 0..15, the displacement-map sampler and the four vertex-texture samplers.
inline constexpr DWORD SamplerSlotCount = 21;
inline constexpr DWORD StreamCount = 16;
inline constexpr DWORD TransformCount = 512;
inline constexpr DWORD VertexConstantCount = 256;
inline constexpr DWORD PixelConstantCount = 224;

// The slot of a sampler number; -1 for a number the platform does not have.
constexpr int SamplerSlot(DWORD sampler) {
    if (sampler < 16)
        return static_cast<int>(sampler);
    if (sampler >= D3DDMAPSAMPLER && sampler <= D3DVERTEXTEXTURESAMPLER3)
        return static_cast<int>(sampler - D3DDMAPSAMPLER + 16);
    return -1;
}

// The render states the platform has, one bit each.
inline constexpr std::array<std::uint64_t, 4> KnownRenderStateBits = [] {
    std::array<std::uint64_t, 4> bits{};
    auto add = [&](DWORD first, DWORD last) {
        for (DWORD s = first; s <= last; ++s)
            bits[s / 64] |= std::uint64_t{1} << (s % 64);
    };
    add(7, 9);
    add(14, 16);
    add(19, 20);
    add(22, 29);
    add(34, 38);
    add(48, 48);
    add(52, 60);
    add(128, 137);
    add(139, 143);
    add(145, 148);
    add(151, 152);
    add(154, 163);
    add(165, 168);
    add(170, 176);
    add(178, 195);
    add(198, 209);
    return bits;
}();

constexpr bool KnownRenderState(DWORD state) {
    return state < RenderStateCount && (KnownRenderStateBits[state / 64] >> (state % 64)) & 1;
}
bool KnownStageState(DWORD type);
bool KnownTransform(DWORD state);

struct StreamSlot {
    ComRef<IDirect3DVertexBuffer9> buffer;
    UINT offset = 0;
    UINT stride = 0;
    UINT frequency = 1;
};

// The transforms of a pipeline state, each the identity until set: the view, projection and texture
// matrices (states below 256) in place, the world matrices (256 and up) only up to the highest one set,
// so that copying a state (a state block's capture and apply) copies what is in use, not 512 matrices.
class TransformSet {
public:
    static constexpr DWORD WorldBase = 256;
    static constexpr DWORD LowCount = 24; // D3DTS_VIEW to D3DTS_TEXTURE7

    const D3DMATRIX& Get(DWORD state) const;
    void Set(DWORD state, const D3DMATRIX& matrix);
    // Every transform the identity again.
    void Reset();

private:
    std::array<D3DMATRIX, LowCount> low_ = IdentityMatrices();
    std::vector<D3DMATRIX> world_;
    static std::array<D3DMATRIX, LowCount> IdentityMatrices();
};

struct PipelineState {
    std::array<DWORD, RenderStateCount> renderStates{};
    std::array<std::array<DWORD, SamplerTypeCount>, SamplerSlotCount> samplerStates{};
    std::array<std::array<DWORD, StageTypeCount>, StageCount> stageStates{};
    std::array<ComRef<IDirect3DBaseTexture9>, SamplerSlotCount> textures;
    std::array<StreamSlot, StreamCount> streams;
    ComRef<IDirect3DIndexBuffer9> indices;
    ComRef<IDirect3DVertexDeclaration9> declaration;
    DWORD fvf = 0;
    ComRef<IDirect3DVertexShader9> vertexShader;
    ComRef<IDirect3DPixelShader9> pixelShader;
    std::vector<std::array<float, 4>> vertexConstants =
        std::vector<std::array<float, 4>>(VertexConstantCount);
    std::vector<std::array<float, 4>> pixelConstants = std::vector<std::array<float, 4>>(PixelConstantCount);
    TransformSet transforms;
    D3DVIEWPORT9 viewport{};
    RECT scissor{};
};

// The platform's initial state; the automatic depth buffer turns depth testing on. The scissor rectangle
// covers the viewport (render target 0 when the swap chain is made).
void SetDefaultStates(PipelineState& state, bool autoDepth, const D3DVIEWPORT9& viewport);

} // namespace Engine::Render::DX9::D3D9
