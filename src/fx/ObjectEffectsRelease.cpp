#include "fx/ObjectEffectsRelease.h"

namespace Engine::FX {

void UpdateObjectEffects(vur::ziz::GameObject*) {}

void UpdateObjectEffects(vur::ziz::GameObject*, float) {}

} // namespace Engine::FX
