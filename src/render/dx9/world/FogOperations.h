// Fog of the world draws and the shadow texture matrices: the fog the world frame configures, the fog
// applied to the next draws (device fog switch, the vertex programs' c24), and the texture matrices that
// map world positions into the shadow maps.
#pragma once

#include "render/FogRecord.h"

#include <cstdint>

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

// Stores the configured fog (colour given ABGR, kept ARGB) and applies it. Nothing without a renderer.
void ConfigureFog(vur::render::PcRenderContext* context, std::uint8_t enabled, std::uint32_t colour,
                  float start, float end, float amount);
// The current fog becomes the configured one while it and the "fog_enabled" setting are on, else none;
// then it is applied.
void ApplyConfiguredFog(vur::render::PcRenderContext* context);
// Applies a fog record (none: the current fog): colour and switch to the render-mode record and the
// device, c24 = (start, end, amount, 1 / (end - start)) while fog is on (kept otherwise).
void ApplyFog(vur::render::PcRenderContext* context, const FogRecord* record);

// Texture matrix i = light view i x light projection i x bias for the first min(count, 2) maps; the
// others identity.
void UpdateShadowTextureMatrices(vur::render::PcRenderContext* context);

} // namespace Engine::Render::DX9
