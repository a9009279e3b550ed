// The world frame of the Direct3D 9 renderer: clears the frame, puts the interpolated camera, the view's
// fog and the frame's lights into the renderer, gathers the visible objects and runs every world pass
// in a fixed order (main object pass, particles, object shadows, optimised meshes, rift vortex, node
// phases, deferred emissive draws, the late passes by game, queued geometry, colour diffusion, halos,
// modifiers and water, screen effects, node phase 1 under its fixed camera, shadow maps), then leaves
// the world's own camera in the renderer. Without a world it only clears.
#pragma once

#include <cstdint>

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

void RenderWorldFrame(vur::render::PcRenderContext* context);

// The scene-flag word's bits the frame changes; bit 11 is mirrored into the view frame's second flag byte.
namespace SceneFlag {
inline constexpr std::uint32_t NoLighting = 1u << 2;
inline constexpr std::uint32_t FixedCamera = 1u << 11;
inline constexpr std::uint32_t OptimizedMeshes = 1u << 13;
} // namespace SceneFlag

void SetSceneFlags(vur::render::PcRenderContext* context, std::uint32_t flags);

} // namespace Engine::Render::DX9
