/*
 * Wraps the per-object draw in scoped changes to the frame's draw state, using one guard type that
 * swaps a value in and puts the old one back.
 */
#include "render/dx9/world/FrameCallbacks.h"

#include <utility>

namespace Engine::Render::DX9 {

namespace {

// Puts a value back when the scope ends, also when the draw inside throws.
template <class T> class Restore {
public:
    Restore(T& slot, T value) : slot_(slot), saved_(std::exchange(slot, std::move(value))) {}
    ~Restore() { slot_ = std::move(saved_); }
    // A copied guard would write the saved value back twice.
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    T& slot_;
    T saved_;
};

} // namespace

void DrawModelInstance(std::optional<World::ModelInstances::Identity>* current, const ObjectDraw& draw,
                       vur::ziz::GameObject* object, const PlacedTransform& transform,
                       const World::ModelInstances::Identity& identity) {
    if (!current) {
        draw(object, ObjectEntry::Instance, &transform);
        return;
    }
    // The guard needs a name: an unnamed temporary would restore the slot before the draw ran.
    const Restore<std::optional<World::ModelInstances::Identity>> instance(*current, identity);
    draw(object, ObjectEntry::Instance, &transform);
}

void DrawNodeObject(ObjectDrawState& state, const ObjectDraw& draw, std::uint32_t sceneFlags,
                    vur::ziz::GameObject* object) {
    const Restore<bool> nodePhase(state.nodePhase, true);
    // This replaces the outer value instead of combining with it, so a nested phase without the
    // bit allows lighting again.
    const Restore<bool> lighting(state.lightingAllowed, (sceneFlags & 0x4u) == 0);
    draw(object, ObjectEntry::Nested, nullptr);
}

} // namespace Engine::Render::DX9
