/*
 * Resolves a script's material reference in two steps: ResolveMaterialRef finds a node in the
 * loader's cache or the object's visual, and MaterialRefLayer opens at most one list below it and
 * indexes the material's layers. The layer pointer leads into the material itself, so a write
 * shows wherever that material is shared.
 */
#include "ai/natives/animation/MaterialRefs.h"

#include "core/AppState.h"
#include "render/ObjectVisual.h"
#include "resources/Deserializer.h"
#include "resources/GameResourceLoader.h"
#include "resources/GraphicObjectLoader.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

namespace Engine::AI::Natives {
namespace {

constexpr std::uint32_t FirstResourceKey = 0x1000000;

// Only what the graphic-object loader built for the key counts.
Resource::GraphicObject* LoadedGraphicObject(std::uint32_t key) {
    const Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    if (!loader)
        return nullptr;
    const auto cached = loader->FindCached(key);
    // The kind has to match before the cast below, which would otherwise read another
    // deserializer's object as a graphic object.
    if (!cached || !cached->object ||
        !(cached->kind == Resource::DeserializerTag::Of(Resource::Deserializer(Resource::LoadGraphicObject))))
        return nullptr;
    return static_cast<Resource::GraphicObject*>(cached->object);
}

} // namespace

Resource::GraphicObject* ResolveMaterialRef(vur::ziz::GameObject* object, std::uint32_t reference) {
    // A key never touches the object, so null is fine here.
    if (reference >= FirstResourceKey)
        return LoadedGraphicObject(reference);
    if (!World::Objects::IsLive(object) || !(object->flagWord & vur::ziz::ObjectFlags::Visual) ||
        !object->visual)
        return nullptr;
    Resource::GraphicObject* root = object->visual->materialTree;
    // A root that is no list is returned for every reference below the key range.
    if (!root || root->type != Resource::GraphicList)
        return root;
    const auto& children = static_cast<Resource::ListNode*>(root)->children;
    // Reference 7 with 3 children gives child 1; the empty test also prevents a modulo by zero.
    return children.empty() ? nullptr : children[reference % children.size()];
}

Render::MaterialLayer* MaterialRefLayer(vur::ziz::GameObject* object, std::uint32_t reference,
                                        std::int32_t subIndex, std::int32_t layer) {
    Resource::GraphicObject* node = ResolveMaterialRef(object, reference);
    if (node && node->type == Resource::GraphicList) {
        const auto& children = static_cast<Resource::ListNode*>(node)->children;
        // A negative sub-index must go before the cast: as a huge unsigned value it would pick the
        // last child in the third game.
        if (children.empty() || subIndex < 0)
            return nullptr;
        auto entry = static_cast<std::size_t>(subIndex);
        if (entry >= children.size()) {
            if (Core::CurrentGame() != 2)
                return nullptr;
            entry = children.size() - 1;
        }
        node = children[entry];
    }
    if (!node || node->type != Resource::GraphicMaterial || layer < 0)
        return nullptr;
    auto& layers = static_cast<Render::Material*>(node)->layers;
    return static_cast<std::size_t>(layer) < layers.size() ? &layers[static_cast<std::size_t>(layer)]
                                                           : nullptr;
}

} // namespace Engine::AI::Natives
