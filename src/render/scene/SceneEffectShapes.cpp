/*
 * Turns an object's switched-on effect shapes into scene draws. HasSwitchedOnEffectShape and
 * SubmitEffectShapes share one test, so they agree on which modifiers count. The submission walks
 * the modifiers once: a shape of class 1 may capture the object for sorting, and one of class 2
 * generates billboard batches that are appended to the frame. Whatever was appended since the
 * start of the call is then stamped with the draw's depth and sort values and, on request, moved
 * to the unsorted list.
 */
#include "render/scene/SceneEffectShapes.h"

#include "fx/EffectShape.h"
#include "fx/geometry/Scatter.h"
#include "render/Material.h"
#include "render/SceneBuild.h"
#include "render/scene/FrameGeometry.h"
#include "render/scene/ObjectSubmission.h"
#include "render/scene/SortKeys.h"
#include "world/components/framework/Modifier.h"
#include "world/objects/GameObject.h"

namespace Engine::Render {

namespace {

constexpr std::uint32_t EffectShapeKind = 11;

// The payload test matters beyond the switch: SubmitEffectShapes dereferences the payload of a
// modifier that passes here without checking it again.
bool SwitchedOnShape(const World::Components::Modifier* m) {
    return m && m->kind == EffectShapeKind && m->payload &&
           !(m->flags & World::Components::ModifierStateGroup);
}

// The view transform whose first two columns are the camera's right and up in the object's space.
Math::Transform::Value ViewTransformOf(const Math::Matrix4& objectToView) {
    Math::Transform::Value view;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            view.m[r][c] = objectToView.m[r][c];
    // The last column becomes 0, 0, 0, 1, so the result is an affine transform whatever the source
    // matrix held there.
    view.m[0][3] = view.m[1][3] = view.m[2][3] = 0.0f;
    view.m[3][3] = 1.0f;
    return view;
}

} // namespace

bool HasSwitchedOnEffectShape(const vur::ziz::GameObject& object) {
    for (const World::Components::Modifier* m : object.modifiers)
        if (SwitchedOnShape(m))
            return true;
    return false;
}

void SubmitEffectShapes(const EffectShapeDraw& draw) {
    const SubmissionRequest& request = *draw.request;
    vur::ziz::GameObject& object = *request.object;
    SceneFrame& frame = *request.context->frame;
    Scene::FrameScratch& scratch = *request.context->scratch;
    // Items from this index on belong to this call; earlier ones must not be restamped or moved.
    const std::size_t mark = frame.items.size();
    // Drawn from its sort entry, a shape that asked for the sorted draw generates its billboards.
    const bool pass = request.mode == 2;
    bool captured = false;
    // Shared by all calls, so they must not overlap; a shape's batches are appended before the
    // next shape passes the same work object again.
    static FX::EffectGeometry::ScatterWork work;
    for (World::Components::Modifier* m : object.modifiers) {
        if (!SwitchedOnShape(m))
            continue;
        auto& shape = *World::Components::PayloadAs<FX::EffectShape::Parameters>(*m);
        const int mode = FX::EffectGeometry::ClassifyFade(shape, object.bytes.particleDraw, pass);
        if (mode == 1 && scratch.sortCaptureOpen && !captured) {
            std::uint16_t key = 0;
            // The key is made from the reciprocal depth: a depth of 4 gives 0.25, while a depth of
            // 0 gives 0 instead of a division by zero.
            if (TryAllocateSortKey(draw.depth != 0.0f ? 1.0f / draw.depth : 0.0f, key)) {
                const CurrentSortKey sortKey{static_cast<std::int32_t>(draw.sortLayer), key, draw.sequence};
                Scene::MeshScratch::Instance::Capture(&object, draw.transform, draw.visualFlags, sortKey,
                                                      scratch, request.bonePalette, request.owner,
                                                      request.instanceTransform, request.instanceRef);
            }
            // Set even when no key could be allocated, so an object gets one attempt per call
            // however many class 1 shapes it carries.
            captured = true;
        } else if (mode == 2 && draw.record) {
            FX::EffectGeometry::ScatterMesh mesh = FX::EffectGeometry::ScatterMesh::Of(*draw.record);
            // The record supplies the rest of the mesh, but the positions are those the object is
            // drawn with, so the billboards follow its current shape.
            mesh.positions = draw.positions;
            const Math::Transform::Value view = ViewTransformOf(draw.objectToView);
            const Math::Transform::Flags viewFlags{1, 1, 0};
            const auto batches = FX::EffectGeometry::GenerateEffectGeometry(
                object, shape, mesh, view, viewFlags, {}, object.bytes.particleDraw, work);
            DrawPlacement placement;
            placement.transform = draw.transform.matrix;
            placement.flags = draw.transform.flags;
            placement.viewProjection = *request.viewProjection;
            for (const FX::EffectGeometry::Batch& batch : batches)
                AppendMaterialMesh(batch.geometry, batch.material, placement, frame, false, {});
        }
    }
    // Stamping follows the loop so that the batches of all shapes get the same fog, depth and sort
    // values, replacing those set when they were appended.
    for (std::size_t i = mark; i < frame.items.size(); ++i) {
        DrawItem& item = frame.items[i];
        item.fog = FogRecord{};
        item.depth = draw.depth;
        item.sortLayer = draw.sortLayer;
        item.sequence = static_cast<std::int32_t>(draw.sequence);
        item.sortDepthKey = draw.sortDepthKey;
    }
    // The items are copied out before the frame list is cut back to its old length; the reverse
    // order would lose them.
    if (draw.toUnsorted) {
        scratch.unsortedItems.insert(scratch.unsortedItems.end(),
                                     frame.items.begin() + static_cast<std::ptrdiff_t>(mark),
                                     frame.items.end());
        frame.items.resize(mark);
    }
}

} // namespace Engine::Render
