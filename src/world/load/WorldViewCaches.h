// The renderer's per-world caches: the world whose textures are bound and the world of the last camera
// view set-up. Forgetting a world drops the fog selection made for it (its kept fog and volume list).
#pragma once

namespace vur::ziz {
struct WorldContainer;
}

namespace Engine::World {

void ForgetWorldViewCaches(const vur::ziz::WorldContainer* world);

} // namespace Engine::World
