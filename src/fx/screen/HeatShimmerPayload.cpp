/*
 * Recognises modifiers that carry a heat-shimmer visual and hands their heat source to the shimmer
 * queue. HeatShimmerVisualOf tests kind, payload and sub-kind before it decodes the record, and
 * QueueModifierHeatSource builds on its result, using an empty one to tell the caller that the
 * modifier is something else.
 */
#include "fx/screen/HeatShimmerPayload.h"

#include "core/AppState.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/EffectPayloads.h"

#include <bit>

namespace Engine::FX::ScreenEffects {

std::optional<HeatShimmerVisual> HeatShimmerVisualOf(const World::Components::Modifier& modifier) {
    if (modifier.kind != RenderEffectSelectorKind || !modifier.payload)
        return std::nullopt;
    const auto* fx = World::Components::PayloadAs<World::Components::FxController>(modifier);
    if (!fx || !fx->a || fx->a->subKind != HeatShimmerSubKind)
        return std::nullopt;
    const World::Components::FxSelectorA& a = *fx->a;
    HeatShimmerVisual visual;
    // The record keeps floats as raw 32-bit words, so their bits are reinterpreted. A numeric
    // conversion would turn 0x3F800000 into 1065353216 instead of 1.0.
    visual.offset = {std::bit_cast<float>(a.values[0]), std::bit_cast<float>(a.values[1]),
                     std::bit_cast<float>(a.values[2])};
    visual.width = std::bit_cast<float>(a.values[3]);
    visual.height = std::bit_cast<float>(a.value5);
    visual.range = std::bit_cast<float>(a.value6);
    visual.scaleByTransform = a.firstFlag != 0 ? 1 : 0;
    return visual;
}

bool QueueModifierHeatSource(const World::Components::Modifier& modifier, const Math::Vec3& worldPosition,
                             const Math::Transform::Value& transform, const Math::Transform::Flags& flags) {
    const std::optional<HeatShimmerVisual> visual = HeatShimmerVisualOf(modifier);
    if (!visual)
        return false;
    if (Core::CurrentGame() != 0)
        QueueHeatSource(worldPosition, *visual, transform, flags);
    return true;
}

} // namespace Engine::FX::ScreenEffects
