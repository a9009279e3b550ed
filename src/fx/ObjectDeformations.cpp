#include "fx/ObjectDeformations.h"

namespace Engine::FX {

bool ObjectHasShapeEffects(const vur::ziz::GameObject*) {
    return false;
}

void RestartShapeEffects(ShapeEffectList&, vur::ziz::GameObject*) {}

} // namespace Engine::FX
