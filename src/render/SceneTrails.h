// The scene's list of kind-9 trails to draw this frame: filled by the scene build, read by the renderers.
// A trail that goes away must not stay listed.
#pragma once

#include <cstdint>

namespace Engine::Render {

struct SceneTrails {
    static constexpr std::uint32_t Capacity = 32;
    const void* entries[Capacity] = {};
    std::uint32_t count = 0;
};

SceneTrails& CurrentSceneTrails();
// Lists the trail for this frame; with the list full, it takes entry 0's place.
void PushSceneTrail(const void* trail);
// Sets every entry that points to the trail to null.
void ForgetSceneTrail(const void* trail);

} // namespace Engine::Render
