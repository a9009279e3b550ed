/*
 * Walks an object's active bone objects and gathers what their modifiers add to the frame. Trails
 * go to the scene's list, while render parameters act directly on the context passed in. Both
 * depend on the modifier's flags, and a suspended modifier adds nothing.
 */
#include "render/BoneObjectEffects.h"

#include "core/AppState.h"
#include "render/SceneTrails.h"
#include "render/dx9/RenderParameters.h"
#include "world/components/framework/Modifier.h"
#include "world/components/trails/Trail.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>

namespace Engine::Render {

namespace {

namespace C = World::Components;

constexpr std::uint32_t BoneEffectsObjectFlag = 0x2000;
constexpr std::uint32_t RenderParameterKind = 32;

bool CollectsInFirstMode(std::uint32_t flags) {
    return !(flags & C::ModifierSuspended) && (flags & (C::ModifierActive | C::ModifierAlternatePass));
}

// Narrower than the first mode: a modifier with only the alternate-pass flag is applied once, an
// active one in both modes.
bool CollectsInSecondMode(std::uint32_t flags) {
    return !(flags & C::ModifierSuspended) && (flags & C::ModifierActive);
}

void CollectOfBone(vur::ziz::GameObject& bone, vur::render::PcRenderContext* context) {
    for (C::Modifier* m : bone.modifiers) {
        if (!m || !CollectsInFirstMode(m->flags))
            continue;
        // A trail without a payload has not been built yet and is passed over.
        if (m->kind == C::TrailKind && m->payload)
            PushSceneTrail(m->payload.get());
        else if (m->kind == RenderParameterKind && context)
            DX9::ApplyRenderParameters(*context, bone, *m, DX9::RenderParameterMode::First);
    }
    if (!context)
        return;
    // A second loop, so that the bone's first-mode parameters are all applied before any
    // second-mode one.
    for (C::Modifier* m : bone.modifiers)
        if (m && m->kind == RenderParameterKind && CollectsInSecondMode(m->flags))
            DX9::ApplyRenderParameters(*context, bone, *m, DX9::RenderParameterMode::Second);
}

} // namespace

void CollectBoneObjectEffects(vur::ziz::GameObject& object, vur::render::PcRenderContext* context) {
    if (Core::CurrentGame() == 0)
        return;
    const auto& bones = object.animation.partList.parts;
    // The active count may exceed the list, so the smaller of the two bounds the loop.
    const std::size_t count = std::min<std::size_t>(object.ActiveBoneCount(), bones.size());
    for (std::size_t i = 0; i < count; ++i) {
        vur::ziz::GameObject* bone = World::Objects::LivePointer(bones[i]);
        if (bone && (bone->flagWord & BoneEffectsObjectFlag))
            CollectOfBone(*bone, context);
    }
}

} // namespace Engine::Render
