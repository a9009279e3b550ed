/*
 * Does modifier work before, during and after an object's draw. The pre-pass pushes trails,
 * applies the first half of the halo parameters and hands other kinds to a model-instance
 * callback; the element copies go through the caller's own draw function. The post-pass applies
 * the second half of the halo parameters and queues linked ribbons, at the latest when its object
 * is destroyed. Both passes use the same activity test and record the object as the renderer's
 * current one.
 */
#include "render/dx9/modifiers/ModifierPasses.h"

#include "core/Log.h"
#include "render/SceneTrails.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/RenderParameters.h"
#include "render/dx9/modifiers/LinkedGeometry.h"
#include "world/components/framework/Modifier.h"
#include "world/components/pendulum/PendulumKinds.h"
#include "world/components/trails/Trail.h"
#include "world/objects/GameObject.h"

#include <exception>
#include <utility>

namespace Engine::Render::DX9 {

namespace {

namespace C = World::Components;

constexpr std::uint32_t ObjectModifiersToDraw = 0x2000;
constexpr std::uint32_t HaloModifier = 32;
constexpr std::uint32_t ElementSetKind = 34;
constexpr std::uint32_t LinkedGeometryKind = 46;
constexpr std::uint32_t ModifierDisabled = 1u << 25;
constexpr std::uint32_t ModifierOwnerDrawn = 1u << 27;
constexpr std::uint32_t ModifierReplacesGeometry = 1u << 28;

// Bit 25 overrides the active flag. Bit 28 plays no part here; only the element copies look at it.
bool PassConsiders(const C::Modifier* modifier) {
    return modifier && (modifier->flags & C::ModifierActive) && !(modifier->flags & ModifierDisabled);
}

void MakeCurrent(vur::render::PcRenderContext* renderer, vur::ziz::GameObject& object) {
    if (renderer)
        renderer->worldFrame.currentObject = &object;
}

} // namespace

bool HasModifiersToDraw(const vur::ziz::GameObject& object) {
    return !object.modifiers.empty() && (object.flagWord & ObjectModifiersToDraw);
}

// Does not test HasModifiersToDraw itself, unlike the element copies and the post-pass.
void ModifierPrePass(vur::render::PcRenderContext* renderer, vur::ziz::GameObject& object,
                     const ModelInstanceCallback& modelInstance) {
    for (C::Modifier* m : object.modifiers) {
        if (!PassConsiders(m))
            continue;
        // Set only once a modifier passes the test, so an object without one leaves the previous
        // current object in place.
        MakeCurrent(renderer, object);
        // The last branch excludes halos so that one without a renderer does nothing. A trail
        // without a payload does go on to the model instances.
        if (m->kind == C::TrailKind && m->payload)
            PushSceneTrail(m->payload.get());
        else if (m->kind == HaloModifier && renderer)
            ApplyRenderParameters(*renderer, object, *m, RenderParameterMode::First);
        else if (m->kind != HaloModifier)
            ForEachModelInstance(object, *m, modelInstance);
    }
}

void DrawElementCopies(vur::ziz::GameObject& object, const PlacedTransform& transform, float fraction,
                       bool ownerPresent, const ElementCopyDraw& copy) {
    if (!HasModifiersToDraw(object) || !copy.draw || !*copy.draw)
        return;
    World::TransformValue ownerWorld;
    ownerWorld.matrix = transform.value;
    ownerWorld.flags = transform.flags;
    for (C::Modifier* m : object.modifiers) {
        if (!m || m->kind != ElementSetKind)
            continue;
        const auto* set = C::PayloadAs<C::SwingSet>(*m);
        // An inactive set is still drawn when its owner is present and bit 27 is set. Bits 25 and
        // 28 rule out the copies either way.
        const bool on = (m->flags & C::ModifierActive) || (ownerPresent && (m->flags & ModifierOwnerDrawn));
        if (!set || set->elements.empty() || !on || (m->flags & (ModifierDisabled | ModifierReplacesGeometry)))
            continue;
        for (std::size_t i = 0; i < set->elements.size(); ++i) {
            // Elements are placed from the transform handed in for this draw.
            const World::TransformValue element = World::EvaluateObjectEntry(*set, i, object, ownerWorld, fraction);
            const PlacedTransform placed{element.matrix, element.flags};
            (*copy.draw)(copy.object, ObjectEntry::Nested, &placed, true, copy.snapshot);
        }
    }
}

// Makes the pass run on every way out of the scope, early returns and exceptions included.
ModifierPostPass::~ModifierPostPass() {
    Run();
}

void ModifierPostPass::Run() noexcept {
    // Taking the pointer first means the work happens at most once: after an explicit Run the
    // destructor finds null and returns.
    vur::ziz::GameObject* object = std::exchange(object_, nullptr);
    if (!object || !HasModifiersToDraw(*object))
        return;
    // An exception leaving a noexcept function would end the program. The try surrounds the whole
    // loop, so a failing modifier also ends the work for those after it.
    try {
        for (C::Modifier* m : object->modifiers) {
            if (!PassConsiders(m))
                continue;
            MakeCurrent(renderer_, *object);
            if (m->kind == HaloModifier && renderer_)
                ApplyRenderParameters(*renderer_, *object, *m, RenderParameterMode::Second);
            else if (m->kind == LinkedGeometryKind && renderer_ && hasTransform_ && queues_)
                QueueTrailDraw(*object, *m, renderer_, drawTransform_, queues_->linkedGeometry);
        }
    } catch (const std::exception& e) {
        // Runs while an object's draw unwinds: the failure is reported, the unwinding goes on.
        Log::ErrorFormatted("render: the modifier draws after an object failed: %s", e.what());
    }
}

} // namespace Engine::Render::DX9
