// What the per-world object effects pass asks of the effects: mesh waves (kind 1) and the time stamps of
// shape effects. Neither is built: no object has a wave deformer or shape effects, and stepping them
// does nothing.
#pragma once

#include "world/GameObject.h"

namespace Engine::FX {

// The shape-effect list of a step; its first value is the step seconds.
struct ShapeEffectList {
    double stepSeconds = 0.0;
};

bool ObjectHasShapeEffects(const vur::ziz::GameObject* object);
void RestartShapeEffects(ShapeEffectList& list, vur::ziz::GameObject* object);

namespace WaveDeformation {
bool HasDeformer(const vur::ziz::GameObject* object);
void Step(vur::ziz::GameObject* object, double stepSeconds, double gameTime);
} // namespace WaveDeformation

} // namespace Engine::FX
