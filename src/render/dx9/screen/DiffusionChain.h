// The colour diffusion of the screen effects: the scene shrunk down square chain 1 (256 to 8), each level
// below the first blurred in two directions through square chain 2 when the diffusion blur is on, and the
// four smallest levels added onto the scene.
#pragma once

#include "render/dx9/d3d9/D3D9.h"

#include <array>
#include <bit>
#include <cstdint>

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

// Each tap's base weight: the float 0x3EAB0001 (about 0.3339844).
inline const float BlurTapWeight = std::bit_cast<float>(0x3EAB0001u);

using BlurTaps = std::array<std::array<float, 2>, 3>;
inline constexpr BlurTaps HorizontalBlurTaps{{{-1.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}}};
inline constexpr BlurTaps VerticalBlurTaps{{{0.0f, -1.0f}, {0.0f, 0.0f}, {0.0f, 1.0f}}};

// One direction of the diffusion blur: the source (sw x sh) drawn into the destination's level 0 over
// width x height with post-FX program 2, the taps moved by one source texel each and weighted
// |strength + base weight|. False when a call fails.
bool BlurStep(vur::render::PcRenderContext* context, IDirect3DTexture9* destination, std::uint32_t width,
              std::uint32_t height, IDirect3DTexture9* source, std::uint32_t sourceWidth,
              std::uint32_t sourceHeight, const BlurTaps& taps, float strength);

// The chain from scene texture A, added onto surface a. False when the chain's targets are missing.
bool ApplyColorDiffusion(vur::render::PcRenderContext* context, IDirect3DTexture9* sceneA,
                         IDirect3DSurface9* a);

} // namespace Engine::Render::DX9
