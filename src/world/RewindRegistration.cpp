#include "world/Rewind.h"

namespace Engine::World::Rewind {

// Idle forms until the recorder keeps per-object records: nothing is recorded of an object.
void RegisterObject(vur::ziz::GameObject*) {}
void UnregisterObject(vur::ziz::GameObject*) {}

} // namespace Engine::World::Rewind
