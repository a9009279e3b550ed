#include "world/Portals.h"

namespace Engine::World {

// Idle form until rooms and portals are built: no object has spatial records.
void RemovePortalRecords(vur::ziz::GameObject*) {}

} // namespace Engine::World
