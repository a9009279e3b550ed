/*
 * Builds materials and text visuals from the bytes left in a graphic cursor and returns pointers
 * that their registries keep. Input is checked before anything is registered, so a null result
 * leaves no half-made object behind.
 */
#include "world/decode/RuntimeGraphics.h"

#include "render/Material.h"
#include "render/MaterialAnimation.h"
#include "resources/GraphicObjectReaders.h"
#include "resources/Requests.h"
#include "world/objects/GraphicTrees.h"
#include "world/view/TextVisuals.h"

#include <memory>

namespace Engine::Resource {
namespace {

// A glyph buffer is indexed with 16-bit values; a larger capacity is damaged data.
constexpr std::uint32_t MaxGlyphCapacity = 0xFFFF;

} // namespace

GraphicObject* ReadMaterialObject(GraphicCursor& c, std::uint32_t v) {
    std::span<const std::uint8_t> record;
    c.Take(c.Remaining(), record);
    // Parsed into a local first, so a bad record adds no material under the current key.
    Render::Material parsed;
    if (!Render::ParseMaterialRecord(record.data(), record.size(), v, parsed))
        return nullptr;
    Render::Material* material = Render::MaterialRegistry::Add(Requests::CurrentKey());
    Render::MaterialLayer::MoveAssign(*material, std::move(parsed));
    for (Render::MaterialLayer& layer : material->layers) {
        layer.textureSlot = RegisterGraphicTexture(layer.textureKey);
        // Each layer retains its own slot, so two layers with the same texture key make two
        // retains.
        Textures::RetainSlot(layer.textureSlot);
    }
    World::SummarizeMaterialFlags(*material);
    return material;
}

GraphicObject* ReadTextVisualObject(GraphicCursor& c, std::uint32_t) {
    std::uint32_t capacity = 0;
    // The limit is tested before the resize, so a damaged capacity cannot cause a huge allocation.
    if (!c.ReadU32(capacity) || capacity > MaxGlyphCapacity)
        return nullptr;
    auto visual = std::make_unique<World::TextVisual>();
    visual->glyphCapacity = capacity;
    visual->glyphs.resize(capacity);
    return GraphicObjects().textVisuals.emplace_back(std::move(visual)).get();
}

} // namespace Engine::Resource
