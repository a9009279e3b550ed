// The renderer's per-world caches: the world whose textures are bound and the world of the last camera
// view set-up. The renderer keeps neither yet, so forgetting a world there does nothing.
#pragma once

namespace vur::ziz {
struct WorldContainer;
}

namespace Engine::World {

void ForgetWorldViewCaches(const vur::ziz::WorldContainer* world);

} // namespace Engine::World
