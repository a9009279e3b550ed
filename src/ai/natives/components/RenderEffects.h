// The kind-28 render effect of an id on the selected object, as the render-effect natives find it: the
// first kind-28 modifier whose flag record or palette fade has the id, or else its burst record (or,
// without one, its selector record). Only an object whose script is switched on has effects for scripts.
#pragma once

#include "ai/natives/Adapter.h"
#include "world/components/payloads/EffectPayloads.h"

#include <cstdint>

namespace Engine::AI::Natives::RenderEffects {

World::Components::FxController* EffectOf(const Selected& selected, std::int32_t id);

} // namespace Engine::AI::Natives::RenderEffects
