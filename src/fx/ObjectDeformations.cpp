#include "fx/ObjectDeformations.h"

namespace Engine::FX {

bool ObjectHasShapeEffects(const vur::ziz::GameObject*) {
    return false;
}

void RestartShapeEffects(ShapeEffectList&, vur::ziz::GameObject*) {}

namespace WaveDeformation {

bool HasDeformer(const vur::ziz::GameObject*) {
    return false;
}

void Step(vur::ziz::GameObject*, double, double) {}

} // namespace WaveDeformation

} // namespace Engine::FX
