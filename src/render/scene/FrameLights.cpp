#include "render/scene/LightsInterface.h"

#include "world/containers/WorldContainer.h"

namespace Engine::Render {

// Until the scene lights choose them, the frame's lights are the world's drawn light objects.
void GatherFrameLights(vur::ziz::WorldContainer& world, int, bool, std::vector<const void*>& lights) {
    for (const vur::ziz::ObjectEntry& entry : world.lightList)
        if (entry.IsValid())
            lights.push_back(entry.object);
}

} // namespace Engine::Render
