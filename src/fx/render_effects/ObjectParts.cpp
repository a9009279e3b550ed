/*
 * Gives the effects access to the parts of an object they alter, answering null or doing nothing
 * when a part is absent. FirstElement relies on IsMaterialChild before it casts a child. The
 * pointers returned reach into the object's own data, so a write through them changes the object.
 */
#include "fx/render_effects/ObjectParts.h"

#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "resources/GraphicObjects.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"

namespace Engine::FX::RenderEffects {

Resource::ListNode* VisualList(vur::ziz::GameObject* object) {
    if (!object || !(object->flagWord & vur::ziz::ObjectFlags::Visual) || !object->visual)
        return nullptr;
    Resource::GraphicObject* tree = object->visual->materialTree;
    // The type is tested before the downcast, so a tree of another type yields null even when it
    // exists.
    return tree && tree->type == Resource::GraphicList ? static_cast<Resource::ListNode*>(tree) : nullptr;
}

bool IsMaterialChild(const Resource::ListNode& list, std::size_t index) {
    return index < list.children.size() && list.children[index] &&
           list.children[index]->type == Resource::GraphicMaterial;
}

Render::MaterialLayer* FirstElement(Resource::ListNode& list, std::size_t index) {
    if (!IsMaterialChild(list, index))
        return nullptr;
    auto& layers = static_cast<Render::Material*>(list.children[index])->layers;
    return layers.empty() ? nullptr : &layers.front();
}

void SwitchLinkedModifiers(vur::ziz::GameObject* object, std::int32_t linkId, bool on) {
    // Negative ids must stop here: the comparison below is unsigned, so -1 would otherwise match a
    // payload id of 0xFFFFFFFF.
    if (!object || linkId < 0)
        return;
    for (World::Components::Modifier* m : object->modifiers) {
        if (!m || m->kind != 30)
            continue;
        const auto* link = World::Components::PayloadAs<World::Components::MeshParticleController>(*m);
        if (!link || link->parameter != static_cast<std::uint32_t>(linkId))
            continue;
        // The argument describes the flag, not the modifier: true sets ModifierDisabled and false
        // clears it, on every match.
        if (on)
            m->flags |= ModifierDisabled;
        else
            m->flags &= ~ModifierDisabled;
    }
}

} // namespace Engine::FX::RenderEffects
