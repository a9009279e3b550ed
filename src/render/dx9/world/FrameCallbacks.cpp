#include "render/dx9/world/FrameCallbacks.h"

#include <utility>

namespace Engine::Render::DX9 {

void DrawModelInstance(ObjectDrawState& state, const ObjectDraw& draw, vur::ziz::GameObject* object,
                       const PlacedTransform& transform, const World::ModelInstances::Identity& identity) {
    std::optional<World::ModelInstances::Identity> saved = state.currentInstance;
    state.currentInstance = identity;
    draw(object, ObjectEntry::Instance, &transform);
    state.currentInstance = std::move(saved);
}

void DrawNodeObject(ObjectDrawState& state, const ObjectDraw& draw, std::uint32_t sceneFlags,
                    vur::ziz::GameObject* object) {
    const bool savedNodePhase = state.nodePhase;
    const bool savedLighting = state.lightingAllowed;
    state.nodePhase = true;
    state.lightingAllowed = (sceneFlags & 0x4u) == 0;
    draw(object, ObjectEntry::Nested, nullptr);
    state.nodePhase = savedNodePhase;
    state.lightingAllowed = savedLighting;
}

} // namespace Engine::Render::DX9
