// World texts (visuals of type 10) on Direct3D 9: the glyph quads of the text visual broken into batches
// by the world-text emitter and drawn in screen space, each batch with its page's material layers or with
// the program's built-in image; at most once per frame, and not while a menu page or a movie shows.
#pragma once

#include "render/scene/ScreenGeometry.h"

#include <cstdint>
#include <span>

namespace vur::render {
struct PcRenderContext;
}
namespace vur::ziz {
struct GameObject;
}
namespace Engine::World {
struct TextVisual;
}
namespace Engine::Resource {
struct GraphicObject;
}

namespace Engine::Render {
struct Material;
struct MaterialLayer;
struct ObjectVisual;
} // namespace Engine::Render

namespace Engine::Render::DX9 {

// The render-flag word of a text draw: bits 5, 14 and 24 cleared, bit 11 (no culling) set.
constexpr std::uint32_t WorldTextRenderFlags(std::uint32_t word) {
    return (word & 0xFEFFBFDFu) | 0x800u;
}
// The render-mode word of built-in image batches and of the text background: linear filtering, blend
// kind 1.
inline constexpr std::uint32_t BuiltInImageWord = 0x10004;

// Draws the object's text visual (its visual record holds the material tree).
void DrawTextVisual(vur::render::PcRenderContext* context, const vur::ziz::GameObject& object,
                    const ObjectVisual& visual, World::TextVisual& text);

// One batch of the emitter: the built-in image, or the page's entry of the material tree.
struct ScreenGeometryBatchCallback {
    vur::render::PcRenderContext* renderer = nullptr;
    const Resource::GraphicObject* materials = nullptr;

    void operator()(std::uint32_t page, const ScreenGeometry& geometry, std::span<const std::uint16_t> indices,
                    bool builtInImage) const;
};

// One batch drawn with a material's layers (none: one untextured pass). alphas: one alpha a layer, or
// fewer (the layer's own alpha for the rest).
struct ScreenBatch {
    vur::render::PcRenderContext* renderer = nullptr;
    const Material* material = nullptr;
    const ScreenGeometry* geometry = nullptr;
    const std::uint16_t* positionIndices = nullptr;
    const std::uint16_t* uvIndices = nullptr;
    std::uint32_t indexCount = 0;
};
// layerBatches (by layer index; null entries and layers past it draw the batch) gives layers triangles of
// their own.
void DrawScreenGeometryBatch(const ScreenBatch& batch, std::span<const std::uint8_t> alphas,
                             std::span<const ScreenBatch* const> layerBatches = {});
void DrawScreenGeometryLayer(const ScreenBatch& batch, const MaterialLayer* layer, std::uint32_t word,
                             std::uint32_t textureKey, std::uint8_t alphaReference, std::uint8_t alpha,
                             const float* uvMatrix);

} // namespace Engine::Render::DX9
