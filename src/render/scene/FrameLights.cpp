#include "render/scene/LightsInterface.h"

#include "render/scene/WorldLights.h"
#include "world/containers/WorldContainer.h"

namespace Engine::Render {

// The frame's lights are the world's drawn light objects; the object draws choose among the front end's
// lights of the same world, gathered again here for the world this frame draws.
void GatherFrameLights(vur::ziz::WorldContainer& world, int, bool, std::vector<const void*>& lights) {
    GatherWorldLights(&world, false, false, FrameLights());
    for (const vur::ziz::ObjectEntry& entry : world.lightList)
        if (entry.IsValid())
            lights.push_back(entry.object);
}

} // namespace Engine::Render
