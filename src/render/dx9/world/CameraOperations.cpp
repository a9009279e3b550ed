/*
 * Turns a camera record into the view frame and answers questions against that view. ApplyCamera
 * keeps a copy of the record in the context and rebuilds the view frame from it; the parameter
 * block, the box test and the unprojection then read that frame. ReapplyCamera sends the kept copy
 * through the same path again.
 */
#include "render/dx9/world/CameraOperations.h"

#include "fx/screen/ScreenState.h"
#include "render/dx9/PcRenderContext.h"
#include "world/view/ViewProjection.h"

#include <algorithm>

namespace Engine::Render::DX9 {

namespace {

using Math::Vec3;

// Row r of the view frame's camera transform, or the identity's when it has neither rotation nor scale.
Vec3 CameraRow(const World::ViewFrame& frame, int r) {
    // Without either flag the stored rows are not read, so they need not hold an identity.
    if (!frame.flags.hasRotation && !frame.flags.hasScale)
        return {r == 0 ? 1.0f : 0.0f, r == 1 ? 1.0f : 0.0f, r == 2 ? 1.0f : 0.0f};
    return {frame.rows[r][0], frame.rows[r][1], frame.rows[r][2]};
}

// The frame keeps the eye negated: a stored (-5, 0, 2) means an eye at (5, 0, -2).
Vec3 CameraEye(const World::ViewFrame& frame) {
    return {-frame.position[0], -frame.position[1], -frame.position[2]};
}

} // namespace

// The context must not be null, but its view frame may be: the record is then still stored, and
// only the view, viewport and stack updates are left out.
void ApplyCamera(vur::render::PcRenderContext* context, const Math::Transform::Value& camera, float fov) {
    FX::ScreenEffects::StoreCameraRecord(camera);
    WorldFrameRecords& records = context->worldFrameRecords;
    records.cameraApplied = 1;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            records.camera[r][c] = camera.m[r][c];
    World::ViewProjection* view = context->viewFrame;
    if (!view)
        return;
    Math::Transform::Value placed = Math::Transform::Value::Identity();
    const int sourceRow[3] = {0, 2, 1};
    // Negating all three rows flips the handedness and swapping two flips it back, so the view
    // keeps the camera's handedness. An identity camera gives rows (-1, 0, 0), (0, 0, -1), (0, -1,
    // 0), a view along -y.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            placed.m[r][c] = -camera.m[sourceRow[r]][c];
    placed.SetTranslation(camera.Translation());
    view->viewportFractions[0] = view->viewportFractions[1] = 0.0f;
    view->viewportFractions[2] = view->viewportFractions[3] = 1.0f;
    view->width = context->width;
    view->height = context->height;
    view->SetFromView(placed, fov);
    // The transform stack starts from world to view: every model-view the programs read carries the
    // camera (their fog and lighting read view-space depth from it).
    Math::Transform::Value base = Math::Transform::Value::Identity();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            base.m[r][c] = view->frame.inverse[r][c];
    Math::Transform::Classify(view->baseWorldFlags, base);
    view->baseWorld = base;
    // Both calls follow the filling of the view frame and its base world, because the stack has to
    // start from the new base and not from the previous camera's.
    vur::render::PcRenderContext::ComputeViewport(context, view);
    vur::render::PcRenderContext::ResetTransformStack(context);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            records.viewRotation[r][c] = view->frame.rows[r][c];
}

bool AppliedCamera(const vur::render::PcRenderContext* context, Math::Transform::Value& camera) {
    if (!context || !context->worldFrameRecords.cameraApplied)
        return false;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            camera.m[r][c] = context->worldFrameRecords.camera[r][c];
    return true;
}

bool ReapplyCamera(vur::render::PcRenderContext* context) {
    Math::Transform::Value camera;
    if (!context || !context->viewFrame || !AppliedCamera(context, camera))
        return false;
    // The record was copied to a local first, since ApplyCamera overwrites the stored one; the
    // field of view goes by value for the same reason.
    ApplyCamera(context, camera, context->viewFrame->fov);
    return true;
}

ViewParameters BuildViewParameters(const vur::render::PcRenderContext* context) {
    ViewParameters block{};
    const World::ViewProjection* view = context->viewFrame;
    if (!view)
        return block;
    const World::ViewFrame& frame = view->frame;
    const Vec3 eye = CameraEye(frame);
    block[0] = eye.x, block[1] = eye.y, block[2] = eye.z;
    for (int c = 0; c < 3; ++c)
        block[3 + c] = frame.rows[2][c];
    const Vec3 rows[3] = {CameraRow(frame, 0), CameraRow(frame, 1), CameraRow(frame, 2)};
    // The side planes are held in view space. Weighting the camera rows by a normal's components
    // turns it to world space, so (1, 0, 0) becomes row 0. Plane i starts at slot 6 + 3i, and the
    // last one ends at slot 17.
    for (int i = 0; i < 4; ++i) {
        const float* n = view->sidePlanes[i];
        block[6 + 3 * i] = n[0] * rows[0].x + n[1] * rows[1].x + n[2] * rows[2].x;
        block[7 + 3 * i] = n[0] * rows[0].y + n[1] * rows[1].y + n[2] * rows[2].y;
        block[8 + 3 * i] = n[0] * rows[0].z + n[1] * rows[1].z + n[2] * rows[2].z;
    }
    block[18] = view->perspective ? 0.0f : -(view->orthographicSize * view->orthographicZoom);
    block[19] = view->horizontalScale;
    block[20] = context->pixelScale > 0.0f ? context->pixelScale : 255.0f;
    return block;
}

bool IsBoxOutsideView(const vur::render::PcRenderContext* context, const Math::Vec3* min,
                      const Math::Vec3* max, const Math::Transform::Value* transform,
                      const Math::Transform::Flags* flags) {
    if (!context || !context->viewFrame || !min || !max || !transform || !flags)
        return true;
    const World::ViewProjection& view = *context->viewFrame;
    Math::Transform::Value basis;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            basis.m[r][c] = view.frame.inverse[r][c];
    const Math::Transform::Flags basisFlags{1, 1, 0};
    Math::Transform::Value toView;
    Math::Transform::Flags toViewFlags;
    Math::Transform::MultiplyCopies(toViewFlags, toView, *transform, *flags, basis, basisFlags);
    Vec3 corners[8];
    float largestZ = -10000.0f;
    // Bits 0, 1 and 2 of i pick max over min on x, y and z: i = 5 is (max x, min y, max z).
    for (int i = 0; i < 8; ++i) {
        const Vec3 corner{(i & 1) ? max->x : min->x, (i & 2) ? max->y : min->y, (i & 4) ? max->z : min->z};
        Math::Transform::TransformPoint(corners[i], toView, toViewFlags, corner);
        largestZ = std::max(largestZ, corners[i].z);
    }
    // A single corner level with the eye or in front of it keeps the box. The starting value is
    // itself negative, so a box lying farther back than that still counts as behind.
    if (largestZ < 0.0f)
        return true;
    // The box is rejected only when all eight corners are on the negative side of the same plane.
    // One that is outside through different planes for different corners is kept, so the test may
    // keep an invisible box.
    for (const auto& n : view.sidePlanes) {
        float largest = -10000.0f;
        for (const Vec3& p : corners)
            largest = std::max(largest, n[0] * p.x + n[1] * p.y + n[2] * p.z);
        if (largest < 0.0f)
            return true;
    }
    return false;
}

Math::Vec3 ScreenPointToWorld(const vur::render::PcRenderContext* context, float x, float y, float z) {
    const World::ViewProjection& view = *context->viewFrame;
    const float halfWidth = static_cast<float>(view.width) * 0.5f;
    const float halfHeight = static_cast<float>(view.height) * 0.5f;
    // The offset from the screen centre is divided by the projection scale. With width 800, scale
    // 400 and x = 600 this gives 0.5, which at depth 10 in perspective becomes 5 units along row
    // 0. A view frame must exist.
    float v = (x - halfWidth) / view.horizontalScale;
    float u = (y - halfHeight) / view.verticalScale;
    if (view.perspective) {
        v *= z;
        u *= z;
    }
    const Vec3 eye = CameraEye(view.frame);
    const Vec3 r0 = CameraRow(view.frame, 0), r1 = CameraRow(view.frame, 1), r2 = CameraRow(view.frame, 2);
    return {eye.x + v * r0.x + u * r1.x + z * r2.x, eye.y + v * r0.y + u * r1.y + z * r2.y,
            eye.z + v * r0.z + u * r1.z + z * r2.z};
}

} // namespace Engine::Render::DX9
