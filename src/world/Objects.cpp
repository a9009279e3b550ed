#include "world/Objects.h"

namespace Engine::World {

// Idle form until the world subsystem is built: no objects, no visuals.
void DeleteObjectVisual(ObjectVisual*) {}

void Objects::ClearRegistry() {}

} // namespace Engine::World
