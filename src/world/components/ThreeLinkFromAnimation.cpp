/*
 * Gives animation playback a controller update that leaves the object unchanged.
 */
#include "world/components/ThreeLinkFromAnimation.h"

namespace Engine::World::Components {

void UpdateThreeLinkFromAnimation(vur::ziz::GameObject&) {}

} // namespace Engine::World::Components
