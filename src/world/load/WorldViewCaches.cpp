#include "world/load/WorldViewCaches.h"

namespace Engine::World {

void ForgetWorldViewCaches(const vur::ziz::WorldContainer*) {}

} // namespace Engine::World
