/*
 * Both overloads hand the object straight to the controller release; the step length has no
 * influence on it.
 */
#include "fx/ObjectEffectsRelease.h"

#include "fx/effectsets/Controller.h"

namespace Engine::FX {

void UpdateObjectEffects(vur::ziz::GameObject* object) {
    EffectSets::ReleaseObjectControllers(object);
}

void UpdateObjectEffects(vur::ziz::GameObject* object, float) {
    EffectSets::ReleaseObjectControllers(object);
}

} // namespace Engine::FX
