#include "render/dx9/objects/ObjectLights.h"

#include "render/dx9/PcRenderContext.h"
#include "resources/GraphicObjects.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <array>

namespace Engine::Render::DX9 {

namespace {

struct Candidate {
    const vur::ziz::GameObject* object = nullptr;
    const Resource::LightNode* node = nullptr;
    float distance = 0.0f;
};

LightRecord PointLightOf(const vur::ziz::GameObject& object, const Resource::LightNode& node) {
    LightRecord light;
    light.matrix = object.worldTransform.matrix;
    light.matrixFlags = object.worldTransform.flags;
    light.type = LightType::Point;
    light.packedColour = node.colour;
    for (int axis = 0; axis < 3; ++axis) {
        light.position[axis] = object.worldTransform.matrix.m[3][axis];
        light.colour[axis] = static_cast<float>((node.colour >> (8 * axis)) & 0xFF) / 255.0f;
    }
    light.innerRadius = node.nearDistance;
    light.outerRadius = node.farDistance;
    return light;
}

} // namespace

void SelectObjectLights(const vur::render::PcRenderContext& renderer, const PlacedTransform& objectTransform,
                        std::size_t limit, LightSet& out) {
    out.lightCount = 0;
    std::array<Candidate, 4> best{};
    std::size_t count = 0;
    limit = std::min<std::size_t>(limit, best.size());
    for (const void* item : renderer.boundedLists[2].items) {
        const auto* object = static_cast<const vur::ziz::GameObject*>(item);
        if (!object)
            continue;
        const auto* node = dynamic_cast<const Resource::LightNode*>(object->resourceSlots.graphicTree);
        if (!node)
            continue;
        float d = 0.0f;
        for (int axis = 0; axis < 3; ++axis) {
            const float delta = object->worldTransform.matrix.m[3][axis] - objectTransform.value.m[3][axis];
            d += delta * delta;
        }
        if (node->farDistance > 0.0f && d > node->farDistance * node->farDistance)
            continue;
        std::size_t at = count < limit ? count++ : limit;
        if (at == limit) {
            if (limit == 0 || d >= best[limit - 1].distance)
                continue;
            at = limit - 1;
        }
        best[at] = {object, node, d};
        for (; at > 0 && best[at].distance < best[at - 1].distance; --at)
            std::swap(best[at], best[at - 1]);
    }
    for (std::size_t i = 0; i < count; ++i)
        out.lights[i] = PointLightOf(*best[i].object, *best[i].node);
    out.lightCount = static_cast<std::uint32_t>(count);
}

} // namespace Engine::Render::DX9
