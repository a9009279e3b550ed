// The three passes the per-object draw runs over an object's modifiers: before the object is drawn (bone
// trails listed for the trail pass, halos registered for measuring, the first game's model instances
// drawn), the element copies of a multi-element set (kind 34), and after the draw (full-strength halos,
// linked geometry). Only modifiers that are active (bit 24) and not disabled (bit 25) are looked at; each
// makes the renderer's current object the owning object first.
#pragma once

#include "render/dx9/objects/ObjectDrawContext.h"
#include "render/scene/ModifierPayloads.h"

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

// An object the per-object draw runs modifier passes for: its modifier list is there and flag 0x2000 is
// set.
bool HasModifiersToDraw(const vur::ziz::GameObject& object);

// Bone trails go to the frame's trail list (a full list loses its first entry), halos are registered
// (ApplyRenderParameters' first mode), every other kind may draw the first game's model instances through
// the callback.
void ModifierPrePass(vur::render::PcRenderContext* renderer, vur::ziz::GameObject& object,
                     const ModelInstanceCallback& modelInstance);

// What an element copy is drawn with: the per-object draw callback, the object and the wave snapshot.
struct ElementCopyDraw {
    const ObjectDrawCallback* draw = nullptr;
    vur::ziz::GameObject* object = nullptr;
    const FX::WaveDeformation::Snapshot* snapshot = nullptr;
};
// Every element of every usable kind-34 set drawn as a copy (entry Nested, copy set) at its evaluated
// transform. A set is usable with at least one element, active (or bit 27 with an owner record present),
// neither disabled (bit 25) nor replacing (bit 28).
void DrawElementCopies(vur::ziz::GameObject& object, const PlacedTransform& transform, float fraction,
                       bool ownerPresent, const ElementCopyDraw& copy);

// The pass after the object's draw, run by the per-object draw's last exit step (also when it leaves by
// an exception): halos drawn at full strength or queued (ApplyRenderParameters' second mode) and linked
// geometry queued. Nothing unless armed with the object the pre-pass ran for.
class ModifierPostPass {
public:
    ModifierPostPass(vur::render::PcRenderContext* renderer, FrameQueues* queues)
        : renderer_(renderer), queues_(queues) {}
    ~ModifierPostPass();
    ModifierPostPass(const ModifierPostPass&) = delete;
    ModifierPostPass& operator=(const ModifierPostPass&) = delete;

    void Arm(vur::ziz::GameObject* object) { object_ = object; }
    void SetDrawTransform(const PlacedTransform& transform) {
        drawTransform_ = transform;
        hasTransform_ = true;
    }
    // The pass itself (the destructor's body), for callers that run it in place.
    void Run() noexcept;

private:
    vur::ziz::GameObject* object_ = nullptr;
    vur::render::PcRenderContext* renderer_;
    FrameQueues* queues_;
    PlacedTransform drawTransform_;
    bool hasTransform_ = false;
};

} // namespace Engine::Render::DX9
