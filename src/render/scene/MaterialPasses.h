// The expansion of one material, for one drawn object, into the scene frame's material records: which
// layers are drawn, combined layers, blend, depth, alpha, colour source, filtering, texture animation,
// shells, projector passes and the extra pass of a layer.
#pragma once

#include "render/Material.h"
#include "render/SceneFrame.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Engine::Render {

// Per-layer values an object gives its first ten layers.
struct LayerOverride {
    float uvOffset[2] = {0.0f, 0.0f};
    std::uint8_t alpha = 0;
    bool alphaPresent = false;
};
inline constexpr std::size_t MaxLayerOverrides = 10;
using LayerOverrides = std::array<LayerOverride, MaxLayerOverrides>;

// The projectors lighting an object; projector passes name them by index, two to a pass.
struct ProjectorSet {
    std::uint32_t count = 0;
};

struct ObjectDrawOptions {
    std::uint8_t firstLayerAlpha = 0;
    bool firstLayerAlphaPresent = false;
    bool transparentPass = false;
    bool projectedTextures = false;
    const ProjectorSet* projectors = nullptr;
    std::uint8_t projectorByte = 0;
    std::uint8_t shellNoOffset = 0;
};

// What the expansion reads of the settings and the game in play.
struct MaterialPassSettings {
    int gameIndex = 0;
    std::int32_t filtering = 2; // 0 none, 1 bilinear, 2 trilinear
};
// The current game and the "filtering" video setting.
MaterialPassSettings CurrentMaterialPassSettings();

// The binding of the texture a key shows now, with colour scale 2.0; none and 1.0 for a missing texture
// or one without mip data.
void BindTextureKey(TextureBinding& binding, float& colourScale, std::uint32_t key);

// 5 for an exponent that is not finite or not above 1, else the largest n (7 down to 0) with 2^n not
// above it.
std::uint32_t SpecularLevel(float exponent);

// Appends the records of the material to records (a material without layers gives one record of colour
// mode 3). Shells write their alpha back into their layer, and layer animations cache their matrix, so
// the material is not const.
void ExpandMaterialPasses(Material* material, bool hasMesh, std::vector<MaterialRecord>& records,
                          const LayerOverrides* overrides, bool force, const ObjectDrawOptions& options,
                          const MaterialPassSettings& settings);
void ExpandMaterialPasses(Material* material, bool hasMesh, std::vector<MaterialRecord>& records,
                          const LayerOverrides* overrides, bool force, const ObjectDrawOptions& options);

} // namespace Engine::Render
