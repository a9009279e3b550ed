/*
 * Keeps one list of trail pointers; forgetting a trail nulls its entries without lowering count,
 * so a reader can meet null below count.
 */
#include "render/SceneTrails.h"

namespace Engine::Render {

SceneTrails& CurrentSceneTrails() {
    static SceneTrails trails;
    return trails;
}

void PushSceneTrail(const void* trail) {
    SceneTrails& trails = CurrentSceneTrails();
    if (trails.count < SceneTrails::Capacity)
        trails.entries[trails.count++] = trail;
    else
        trails.entries[0] = trail;
}

void ForgetSceneTrail(const void* trail) {
    // Scans the whole array, so pointers left beyond count go too.
    for (const void*& entry : CurrentSceneTrails().entries)
        if (entry == trail)
            entry = nullptr;
}

} // namespace Engine::Render
