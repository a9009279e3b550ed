#include "fx/ObjectEffectsRelease.h"

namespace Engine::FX {

void UpdateObjectEffects(vur::ziz::GameObject*) {}

} // namespace Engine::FX
