/*
 * Scans an object's modifier list for shape effects, which count only with a payload.
 * ObjectHasShapeEffects stops at the first hit, while RestartShapeEffects goes through the whole
 * list and gives each qualifying controller the same clock reading.
 */
#include "fx/ObjectDeformations.h"

#include "core/EffectsClock.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/EffectPayloads.h"

namespace Engine::FX {
namespace {

constexpr std::uint32_t ShapeEffectKind = 23;
constexpr std::uint32_t CarriesModifiers = 0x2000;
constexpr std::uint32_t ClockOffBits = 0x1F000000;
constexpr float MinimumReach = 0.0001f;

} // namespace

bool ObjectHasShapeEffects(const vur::ziz::GameObject* object) {
    if (!object)
        return false;
    for (const World::Components::Modifier* m : object->modifiers)
        if (m && m->kind == ShapeEffectKind && m->payload)
            return true;
    return false;
}

void RestartShapeEffects(ShapeEffectList& list, vur::ziz::GameObject* object) {
    const Core::EffectsClockState& clock = Core::EffectsClock();
    if (list.skip || !object || object->effectsHold || !clock.running || object->modifiers.empty() ||
        !(object->flagWord & CarriesModifiers))
        return;
    for (World::Components::Modifier* m : object->modifiers) {
        // One set bit out of the five in ClockOffBits is enough to leave the modifier's time
        // alone.
        if (!m || (m->flags & ClockOffBits) || m->kind != ShapeEffectKind)
            continue;
        auto* controller = World::Components::PayloadAs<World::Components::GeneratedSurfaceController>(*m);
        // The negated comparison also rejects a NaN reach, and a reach equal to the minimum does
        // not pass.
        if (!controller || !(controller->shape[0] > MinimumReach))
            continue;
        controller->effectTime = static_cast<float>(clock.seconds);
        list.restarted = 1;
    }
}

} // namespace Engine::FX
