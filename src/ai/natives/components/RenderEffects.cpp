/*
 * Walks the selected object's modifiers in list order and hands back the matching effect payload
 * itself, so callers read and write its records in place.
 */
#include "ai/natives/components/RenderEffects.h"

#include "ai/natives/objects/ObjectTarget.h"
#include "fx/render_effects/PaletteFade.h"
#include "world/components/framework/Modifier.h"

namespace Engine::AI::Natives::RenderEffects {
namespace {

using World::Components::FxController;

bool HasEffectId(const FxController& fx, std::int32_t id) {
    // Compared as signed, so id -1 matches a stored 0xFFFFFFFF.
    const auto is = [id](std::uint32_t value) { return static_cast<std::int32_t>(value) == id; };
    if ((fx.b && is(fx.b->selector)) || (fx.d && is(fx.d->id)))
        return true;
    // A burst hides the selector record: with 5 in c and 7 in a, id 7 fails here.
    return fx.c ? is(fx.c->selector) : fx.a && is(fx.a->selector);
}

} // namespace

FxController* EffectOf(const Selected& selected, std::int32_t id) {
    vur::ziz::GameObject* o = Objects::Live(selected);
    if (!o || !o->animation.aiEnabled || !(o->flagWord & vur::ziz::ObjectFlags::Behaviour))
        return nullptr;
    // When two effects share an id, the later one is out of reach.
    for (World::Components::Modifier* m : o->modifiers)
        if (FxController* fx = m && m->kind == 28 ? World::Components::PayloadAs<FxController>(*m) : nullptr;
            fx && HasEffectId(*fx, id))
            return fx;
    return nullptr;
}

} // namespace Engine::AI::Natives::RenderEffects
