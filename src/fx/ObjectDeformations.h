// What the per-world object effects pass asks of the effects: the time stamps of shape effects. They are
// not built: no object has shape effects, and restarting them does nothing.
#pragma once

#include "world/objects/GameObject.h"

namespace Engine::FX {

// The shape-effect list of a step; its first value is the step seconds.
struct ShapeEffectList {
    double stepSeconds = 0.0;
};

bool ObjectHasShapeEffects(const vur::ziz::GameObject* object);
void RestartShapeEffects(ShapeEffectList& list, vur::ziz::GameObject* object);

} // namespace Engine::FX
