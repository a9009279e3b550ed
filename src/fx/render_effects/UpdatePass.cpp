/*
 * Routes one modifier to the effect its payload selects and chooses the clock that effect runs on.
 * A payload of another type is ignored. The palette fade and the dissolve exclude each other
 * within a call, and they treat a pause differently.
 */
#include "fx/render_effects/UpdatePass.h"

#include "fx/render_effects/Dissolve.h"
#include "fx/render_effects/PaletteFade.h"
#include "world/components/framework/Modifier.h"
#include "world/components/motion/KeyedCurve.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"

#include <memory>

namespace Engine::FX::RenderEffects {
namespace {

constexpr std::uint32_t Paused = 0x10000000;

} // namespace

void StepModifier(World::Components::Modifier& m, vur::ziz::GameObject* owner, vur::ziz::GameObject* parent,
                  float globalTime, float frameTime, bool rewinding) {
    auto* fx = World::Components::PayloadAs<World::Components::FxController>(m);
    if (!fx)
        return;
    if (!fx->a || fx->a->subKind != 0) {
        if (!fx->d)
            return;
        // A paused fade is still stepped, with no time passing, so its start and finish requests
        // are handled. A paused dissolve is not stepped at all.
        const float dt =
            (m.flags & Paused) ? 0.0f : World::Components::KeyedCurve::TimeFor(owner, globalTime);
        PaletteFade::Step(*fx->d, owner, parent, dt, rewinding);
    } else if (fx->a->dissolve && !(m.flags & Paused)) {
        // The step holds a share, so that a script or a copy dropping the modifier cannot free it mid-step.
        const std::shared_ptr<Dissolve::Controller> dissolve = fx->a->dissolve;
        Dissolve::Step(*dissolve, owner, parent, frameTime);
    }
}

} // namespace Engine::FX::RenderEffects
