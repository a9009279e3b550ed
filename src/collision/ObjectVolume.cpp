#include "collision/ObjectVolume.h"

namespace Engine::Collision {

// Idle form until the collision volumes are built: an object keeps the volume it was given.
void UpdateObjectVolume(vur::ziz::GameObject*, int) {}

} // namespace Engine::Collision
