#include "world/load/WorldViewCaches.h"

#include "render/scene/FogVolumes.h"
#include "render/scene/TangentFramesStaging.h"
#include "render/scene/WorldLights.h"

namespace Engine::World {

void ForgetWorldViewCaches(const vur::ziz::WorldContainer* world) {
    Render::ForgetFogWorld(world);
    // The gathered lights point into the world's objects; the next frame gathers them again.
    Render::ClearFrameLights();
    // The tangent frames of the older mesh lists are kept per mesh; the meshes go with the world.
    Render::ClearTangentFrameCaches();
}

} // namespace Engine::World
