// The small callbacks the world frame hands out: the model-instance callback (the per-object draw of
// one instance, with the current instance's identity set for its duration) and the node-phase callback
// (an object a render-manager node wants drawn, as a nested draw with lighting allowed unless the phase's
// scene flags forbid it). Both save what they change and put it back, also when the draw throws, so nested
// calls restore the outer state.
#pragma once

#include "render/dx9/world/WorldPasses.h"
#include "world/components/modelinstances/ModelInstances.h"

#include <optional>

namespace Engine::Render::DX9 {

// The per-object draw's view of the frame that the callbacks change.
struct ObjectDrawState {
    std::optional<World::ModelInstances::Identity> currentInstance;
    bool nodePhase = false;
    bool lightingAllowed = true;
    bool visionReplay = false;
};

// The per-object draw the callbacks forward to.
struct ObjectDraw {
    void (*draw)(void* user, vur::ziz::GameObject* object, ObjectEntry entry,
                 const PlacedTransform* transform) = nullptr;
    void* user = nullptr;
    void operator()(vur::ziz::GameObject* object, ObjectEntry entry, const PlacedTransform* transform) const {
        draw(user, object, entry, transform);
    }
};

// current: the frame's current-instance slot (null: none is kept).
void DrawModelInstance(std::optional<World::ModelInstances::Identity>* current, const ObjectDraw& draw,
                       vur::ziz::GameObject* object, const PlacedTransform& transform,
                       const World::ModelInstances::Identity& identity);
// sceneFlags: the renderer's scene-flag word (bit 2: no lighting in this phase).
void DrawNodeObject(ObjectDrawState& state, const ObjectDraw& draw, std::uint32_t sceneFlags,
                    vur::ziz::GameObject* object);

} // namespace Engine::Render::DX9
