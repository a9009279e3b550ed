// What the per-object draw works with: the references into the frame that the one per-object draw
// callback captures (RenderWorldFrame owns everything they point at for the frame), the record of an
// owner whose children are being drawn, and the frame-owned block that holds the referenced state.
#pragma once

#include "render/dx9/modifiers/ModifierCapture.h"
#include "render/dx9/world/FrameCallbacks.h"
#include "render/dx9/world/FrameQueues.h"
#include "render/dx9/world/WorldPasses.h"
#include "render/scene/LightsInterface.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace Engine::FX::WaveDeformation {
struct Snapshot;
}

namespace Engine::Render::DX9 {

// The draw record of an object whose children (bone objects, model instances) are being drawn, with the
// lights it captured for them (the children are lit as their container is).
struct OwnerDrawRecord {
    vur::ziz::GameObject* object = nullptr;
    PlacedTransform transform;
    std::uint8_t modelInstance = 0;
    std::uint8_t lightsCaptured = 0;
    LightSet lights;
};

// The per-object draw as a callable: object, entry, transform (null: the object's own), copy, wave
// snapshot (null: the object's own deformers).
using ObjectDrawCallback = std::function<void(vur::ziz::GameObject*, ObjectEntry, const PlacedTransform*,
                                              bool, const FX::WaveDeformation::Snapshot*)>;

// The seventeen references of the per-object draw, in their order.
struct ObjectDrawContext {
    vur::render::PcRenderContext** renderer = nullptr;
    const SortedDrawEntry** sortedEntry = nullptr; // the entry the sorted pass draws, or null
    const OwnerDrawRecord** ownerRecord = nullptr; // the owner whose children are drawn, or null
    const PlacedTransform* view = nullptr;         // the frame's camera transform
    FrameQueues* queues = nullptr;                 // handed to the late work
    const ObjectDraw* modelInstanceDraw = nullptr; // the model-instance callback
    bool* visionReplay = nullptr;                  // set while the vision queue is replayed
    std::uint8_t* bonedOneShot = nullptr;          // the third game's one pass per frame
    std::optional<World::ModelInstances::Identity>* currentInstance = nullptr;
    const Math::Transform::Value* camera = nullptr; // the camera record
    const ObjectDrawCallback* self = nullptr;       // the callback itself, for nested draws
    ModifierCapture* modifierPass = nullptr;        // the modifier passes' context
    std::vector<SortedDrawEntry>* sortedList = nullptr;
    bool* nodePhase = nullptr;
    std::uint8_t* visionEffect = nullptr; // non-zero adds bit 11 to the draw flags
    bool* lightingAllowed = nullptr;      // groups may be split into opaque and translucent passes
    const float* fov = nullptr;
};
static_assert(sizeof(ObjectDrawContext) == 17 * sizeof(void*));

// The state one frame's per-object draw refers to; made by the world frame, alive while it draws.
class ObjectDrawFrame {
public:
    ObjectDrawFrame(vur::render::PcRenderContext* renderer, const Math::Transform::Value& camera, float fov);
    ObjectDrawFrame(const ObjectDrawFrame&) = delete;
    ObjectDrawFrame& operator=(const ObjectDrawFrame&) = delete;

    const ObjectDrawContext& Context() const { return context_; }
    const ObjectDrawCallback& Callback() const { return callback_; }
    // The callback in the form the frame's small callbacks forward to.
    const ObjectDraw& Forwarder() const { return forwarder_; }
    // Current instance, node phase, lighting allowed and vision replay, as the callbacks change them.
    ObjectDrawState& State() { return state_; }
    void Draw(vur::ziz::GameObject* object, ObjectEntry entry,
              const PlacedTransform* transform = nullptr) const {
        callback_(object, entry, transform, false, nullptr);
    }

private:
    vur::render::PcRenderContext* renderer_ = nullptr;
    const SortedDrawEntry* sortedEntry_ = nullptr;
    const OwnerDrawRecord* ownerRecord_ = nullptr;
    PlacedTransform view_;
    ObjectDraw forwarder_;
    std::uint8_t bonedOneShot_ = 0;
    ObjectDrawState state_;
    Math::Transform::Value camera_;
    ObjectDrawCallback callback_;
    std::uint8_t visionEffect_ = 0;
    float fov_ = 0.0f;
    ObjectDrawContext context_;
    ModifierCapture modifierCapture_;
};

} // namespace Engine::Render::DX9
