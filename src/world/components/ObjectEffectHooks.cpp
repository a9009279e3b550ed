/*
 * Reports no trail for every object and leaves the object unchanged when trails are stepped.
 */
#include "world/components/ObjectEffectHooks.h"

namespace Engine::World::Components {

bool HasTrail(const vur::ziz::GameObject*) {
    return false;
}

void UpdateTrails(vur::ziz::GameObject*, double, double, bool) {}

} // namespace Engine::World::Components
