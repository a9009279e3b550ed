/*
 * Draws a container by drawing its bone objects through the per-object draw callback. The order
 * matters: the container's transform and lights go into a stack record first, then bone effects
 * and queued halos are handled, and then the record is published in the shared owner slot so the
 * child draws can find it. Each child is then placed by the bone walk and drawn as a nested entry.
 */
#include "render/dx9/objects/BonedObjectDraw.h"

#include "render/BoneObjectEffects.h"
#include "render/DrawTransforms.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/halos/Halo.h"
#include "render/dx9/objects/ObjectLights.h"
#include "render/dx9/recorded/ColourDiffusion.h"
#include "world/objects/GameObject.h"
#include "world/view/ViewFrustum.h"

namespace Engine::Render::DX9 {

namespace {

// The owner-record slot points at the record while the children draw; cleared on every way out.
class OwnerSlotGuard {
public:
    // Remembers what the slot held and puts that back on destruction, so a container drawn inside
    // another one hands the slot back to the outer record. A null slot makes the guard do nothing.
    OwnerSlotGuard(const OwnerDrawRecord** slot, const OwnerDrawRecord* record) : slot_(slot) {
        if (slot_) {
            saved_ = *slot_;
            *slot_ = record;
        }
    }
    ~OwnerSlotGuard() {
        if (slot_)
            *slot_ = saved_;
    }
    OwnerSlotGuard(const OwnerSlotGuard&) = delete;
    OwnerSlotGuard& operator=(const OwnerSlotGuard&) = delete;

private:
    const OwnerDrawRecord** slot_;
    const OwnerDrawRecord* saved_ = nullptr;
};

} // namespace

void DrawBonedObject(const ObjectDrawContext& context, vur::ziz::GameObject& container, ObjectEntry entry,
                     const PlacedTransform& transform) {
    // Clearing the flag after the pass keeps later listed containers from repeating it; nested and
    // instance entries leave it set.
    if (context.bonedOneShot && *context.bonedOneShot && entry == ObjectEntry::Listed) {
        vur::render::JournalStep("full viewport pass");
        DrawFullViewportPass(context.renderer ? *context.renderer : nullptr);
        *context.bonedOneShot = 0;
    }
    OwnerDrawRecord record;
    record.object = &container;
    record.modelInstance = entry == ObjectEntry::Instance ? 1 : 0;
    record.transform = transform;
    // The container's lights, captured once for all of its children.
    if (vur::render::PcRenderContext* renderer = context.renderer ? *context.renderer : nullptr) {
        SelectContainerLights(*renderer, container, transform,
                              context.camera ? context.camera->Translation() : Math::Vec3{}, record.lights);
        record.lightsCaptured = 1;
        // The bone children's modifiers (second and third game), then the halos queued for the container.
        CollectBoneObjectEffects(container, renderer);
        Halo::DrawQueuedFor(renderer, &container);
    }
    // Declared after the record, so it is destroyed first and the slot does not keep pointing at a
    // dead stack object.
    OwnerSlotGuard slot(context.ownerRecord, &record);
    if (!container.animation.trackState && container.animation.partList.parts.empty())
        return;
    if (!context.self || !*context.self)
        return;
    World::TransformValue ownerTransform;
    ownerTransform.matrix = transform.value;
    ownerTransform.flags = transform.flags;
    // Without a field of view a right angle (pi/2 radians) is used.
    const float fov = context.fov ? *context.fov : 1.5707964f;
    const Math::Transform::Value camera =
        context.camera ? *context.camera : Math::Transform::Value::Identity();
    const World::ViewFrustum view = World::BuildViewFrustum(camera, fov);
    const ObjectDrawCallback& draw = *context.self;
    VisualState::ForEachBoneObject(container, ownerTransform, view,
                                   [&draw](vur::ziz::GameObject& child, const World::TransformValue& t) {
                                       const PlacedTransform placed{t.matrix, t.flags};
                                       draw(&child, ObjectEntry::Nested, &placed, false, nullptr);
                                   });
}

} // namespace Engine::Render::DX9
