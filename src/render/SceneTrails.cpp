#include "render/SceneTrails.h"

namespace Engine::Render {

SceneTrails& CurrentSceneTrails() {
    static SceneTrails trails;
    return trails;
}

void ForgetSceneTrail(const void* trail) {
    for (const void*& entry : CurrentSceneTrails().entries)
        if (entry == trail)
            entry = nullptr;
}

} // namespace Engine::Render
