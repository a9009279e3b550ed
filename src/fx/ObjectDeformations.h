// What the per-world object effects pass asks of the effects: whether an object carries shape effects
// (kind-23 effect controllers), and restarting their clocks from the effects clock. Main thread.
#pragma once

#include "world/objects/GameObject.h"

#include <cstdint>

namespace Engine::FX {

// The shape-effect entry of a step: its first value is the step seconds; skip keeps the restart from
// acting, restarted says that a controller's clock was restarted.
struct ShapeEffectList {
    double stepSeconds = 0.0;
    std::uint8_t skip = 0;
    std::uint8_t restarted = 0;
};

// True when any modifier of the object holds a kind-23 controller.
bool ObjectHasShapeEffects(const vur::ziz::GameObject* object);
// Stores the effects clock as the effect time of every kind-23 controller of the object that is switched
// on and reaches out (base reach above 0.0001), and marks the entry restarted. Nothing while the entry
// skips, the object holds its effects, the clock stands, or the object carries no modifiers.
void RestartShapeEffects(ShapeEffectList& list, vur::ziz::GameObject* object);

} // namespace Engine::FX
