#include "world/load/WorldViewCaches.h"

#include "render/scene/FogVolumes.h"

namespace Engine::World {

void ForgetWorldViewCaches(const vur::ziz::WorldContainer* world) {
    Render::ForgetFogWorld(world);
}

} // namespace Engine::World
