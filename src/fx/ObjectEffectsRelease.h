// The effects an object keeps running (its effect-set controllers with their emissions and spawned
// copies): the world unload updates them once for every live object before it frees the objects, and a
// destroyed object's effects take one step of no time, so that they let go of it. Both release the
// object's effect-set controllers (EffectSets::ReleaseObjectControllers).
#pragma once

namespace vur::ziz {
struct GameObject;
}

namespace Engine::FX {

void UpdateObjectEffects(vur::ziz::GameObject* object);
void UpdateObjectEffects(vur::ziz::GameObject* object, float stepSeconds);

} // namespace Engine::FX
