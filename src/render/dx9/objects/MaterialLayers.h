// The triangle groups of an object's mesh and the layers of each group's material: the pass split into
// opaque and translucent groups, the layer loop with its second-layer and per-pixel companions, shells
// (one submission per shell, alpha reference and per-draw scalar stepping down), the depth bias of decal
// materials (back to 0 after every group).
#pragma once

#include "render/Material.h"
#include "render/dx9/objects/LayerSubmission.h"

#include <cstdint>
#include <functional>

namespace Engine::Render::DX9 {

// The material of a group: a single material, or the entry of a list by the group's index (past the end:
// the last one; a negative index or an empty list: none).
const Material* GroupMaterial(const Resource::GraphicObject* material, std::uint32_t index);

// Two passes when lighting is allowed and some material is translucent (trait 2, or 3 without 4).
bool UsesTwoPasses(const MaterialTraits& traits, bool lightingAllowed);
// The pass (0 opaque, 1 translucent) a group's material draws in; none draws in pass 0.
int GroupPass(const Material* material);

// Default colours of untextured layers (red in the low byte).
inline constexpr std::uint32_t DefaultLayerColour = 0xFF8898B8u;
inline constexpr std::uint32_t DebugTintLayerColour = 0xFF58B078u;
// The depth bias of decal materials (material flag 0x40).
inline constexpr float DecalDepthBias = -0.000002f;

// The submissions of one layer: once, or per shell n = N-1 down to 0 with alpha reference n * 255 / N,
// alpha test (render-mode bit 4) on for n > 0, scalar n * spacing / N. The layer's alpha-reference byte
// ends at 0 after shells. submit receives each finished request.
void DrawLayerPasses(const MaterialLayer& layer, LayerRequest request, std::uint8_t& alphaReference,
                     const std::function<void(const LayerRequest&)>& submit);

// Walks the groups of the draw and submits every layer of their materials.
void DrawMeshGroups(const GroupDraw& draw);

} // namespace Engine::Render::DX9
