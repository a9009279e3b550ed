/*
 * Searches an object's modifiers for a render-effect selector set to the cloak effect and stops at
 * the first match.
 */
#include "render/CloakEffect.h"

#include "core/AppState.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"

namespace Engine::Render {

namespace {
constexpr std::uint32_t RenderEffectSelectorKind = 28;
}

bool HasCloakEffect(const vur::ziz::GameObject& object) {
    if (Core::CurrentGame() == 0 || !object.state.active)
        return false;
    for (const World::Components::Modifier* m : object.modifiers) {
        if (!m || m->kind != RenderEffectSelectorKind)
            continue;
        // A selector without its data, or with another effect number, does not end the search; a
        // later one may still match.
        const auto* fx = World::Components::PayloadAs<World::Components::FxController>(*m);
        if (fx && fx->a && fx->a->selector == CloakEffectNumber)
            return true;
    }
    return false;
}

} // namespace Engine::Render
