/*
 * Finds the material in an object's visual, reads its colour and first texture into a WaterLook,
 * and unpacks that look into a water queue entry. Whatever cannot be found leaves the look's
 * default in place.
 */
#include "render/dx9/world/WaterLook.h"

#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "render/dx9/world/FrameQueues.h"
#include "resources/textures/Texture.h"
#include "resources/textures/TextureStore.h"
#include "world/objects/GameObject.h"

namespace Engine::Render::DX9 {

namespace {

// The visual's material: the node itself when it is one, else the first material of a list.
const Material* WaterMaterialOf(const Resource::GraphicObject* node) {
    if (!node)
        return nullptr;
    if (node->type == Resource::GraphicMaterial)
        return static_cast<const Material*>(node);
    if (node->type != Resource::GraphicList)
        return nullptr;
    // Searches direct children alone, so a list nested inside this one is not entered.
    for (const Resource::GraphicObject* child : static_cast<const Resource::ListNode*>(node)->children)
        if (child && child->type == Resource::GraphicMaterial)
            return static_cast<const Material*>(child);
    return nullptr;
}

} // namespace

WaterLook WaterLookOf(const vur::ziz::GameObject& object) {
    WaterLook look;
    const Material* material = object.visual ? WaterMaterialOf(object.visual->materialTree) : nullptr;
    if (!material)
        return look;
    look.colour = material->colour;
    // A material without layers, or with an invalid key, still gives its colour.
    if (!material->layers.empty() && Resource::Textures::IsValidKey(material->layers.front().textureKey))
        look.texture = Resource::Textures::Resolve(material->layers.front().textureKey);
    return look;
}

void ApplyWaterLook(WaterDrawEntry& entry, const WaterLook& look) {
    entry.texture = look.texture;
    // 0x80FF4000 unpacks to 0, 64/255, 1 and 128/255, so the top byte lands in colour[3].
    for (int i = 0; i < 4; ++i)
        entry.colour[i] = static_cast<float>((look.colour >> (8 * i)) & 0xFFu) / 255.0f;
}

} // namespace Engine::Render::DX9
