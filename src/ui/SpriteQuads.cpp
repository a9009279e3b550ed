#include "ui/SpriteQuads.h"

#include "render/ObjectVisual.h"
#include "render/nodes/NodeBlocks.h"
#include "resources/GraphicObjects.h"
#include "world/objects/GameObject.h"

namespace Engine::UI {
namespace {

Resource::GraphicObject* SpriteImage(const vur::ziz::GameObject* object, std::int32_t index) {
    if (!object || !object->visual || !object->visual->materialTree)
        return nullptr;
    Resource::GraphicObject* image = object->visual->materialTree;
    if (image->type != Resource::GraphicList)
        return image;
    const auto& items = static_cast<Resource::ListNode*>(image)->children;
    return items.empty() ? nullptr : items[static_cast<std::size_t>(index) % items.size()];
}

std::uint32_t OpacityColour(float opacity) {
    if (opacity >= 1.0f)
        return 0xFFFFFFFFu;
    const auto alpha = opacity > 0.0f ? static_cast<std::uint32_t>(opacity * 255.0f) : 0u;
    return (alpha << 24) | 0xFFFFFFu;
}

} // namespace

SpriteQuads BuildSpriteQuads(const vur::ziz::Type23Params& sprite, const ScreenArea& area) {
    SpriteQuads out;
    if (!(area.width > 0.0f) || !(area.height > 0.0f) || (sprite.imageA == -1 && sprite.imageB == -1))
        return out;
    for (const std::int32_t index : {sprite.imageA, sprite.imageB}) {
        if (index < 0)
            continue;
        SpriteQuad& quad = out.quads[out.count++];
        quad.rect[0] = area.x + sprite.rect[0] * area.width;
        quad.rect[1] = area.y + sprite.rect[1] * area.height;
        quad.rect[2] = sprite.rect[2] * area.width;
        quad.rect[3] = sprite.rect[3] * area.height;
        quad.image = SpriteImage(sprite.object, index);
        quad.colour = OpacityColour(sprite.opacity);
    }
    return out;
}

} // namespace Engine::UI
