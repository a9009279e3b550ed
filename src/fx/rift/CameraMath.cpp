/*
 * Builds the camera's view matrices and turns them back into spring positions. LookAt and
 * CameraPoseFromView share one row convention, so a sign changed in one must change in the other.
 */
#include "fx/rift/CameraMath.h"

#include <algorithm>

namespace Engine::FX::Rift {
namespace {

constexpr float Degenerate = 1e-6f;

// v normalised, or nothing when its length is at most 1e-6 (or not a number).
bool NormalisedIfLong(const Math::Vec3& v, Math::Vec3& out) {
    const float length = Math::Length3(v);
    if (!(length > Degenerate))
        return false;
    out = v * (1.0f / length);
    return true;
}

void SetRow(Math::Matrix4& m, int row, const Math::Vec3& v, float w) {
    m.m[row][0] = v.x;
    m.m[row][1] = v.y;
    m.m[row][2] = v.z;
    m.m[row][3] = w;
}

Math::Vec3 Row(const Math::Matrix4& m, int row) {
    return {m.m[row][0], m.m[row][1], m.m[row][2]};
}

} // namespace

Math::Matrix4 LookAt(const Math::Vec3& eye, const Math::Vec3& direction, const Math::Vec3& up) {
    Math::Vec3 d{0.0f, 1.0f, 0.0f};
    // A failed normalisation leaves its output untouched, so the value set beforehand serves as
    // the fallback.
    NormalisedIfLong(direction, d);
    Math::Vec3 r{1.0f, 0.0f, 0.0f};
    if (!NormalisedIfLong(Math::Cross(up, d), r))
        if (!NormalisedIfLong(Math::Cross(Math::Vec3{0.0f, 0.0f, 1.0f}, d), r))
            r = {1.0f, 0.0f, 0.0f};
    Math::Matrix4 m;
    SetRow(m, 0, -r, 0.0f);
    SetRow(m, 1, -d, 0.0f);
    // Already unit length, since d and r are perpendicular unit vectors. Direction (0, 1, 0) with
    // up (0, 0, 1) gives r = (-1, 0, 0) and this row (0, 0, -1).
    SetRow(m, 2, -Math::Cross(d, r), 0.0f);
    SetRow(m, 3, eye, 1.0f);
    return m;
}

CameraPose CameraPoseFromView(const Math::Matrix4& view, const Math::Vec3& point) {
    Math::Vec3 forward{0.0f, 1.0f, 0.0f};
    NormalisedIfLong(-Row(view, 1), forward);
    CameraPose pose;
    pose.cameraOffset = Row(view, 3) - point;
    // The minimum distance keeps the look point apart from the eye when the eye is at or near the
    // reference point.
    pose.lookOffset = pose.cameraOffset + forward * std::max(0.5f, Math::Length3(pose.cameraOffset));
    pose.up = -Row(view, 2);
    return pose;
}

float BlendWeight(float t) {
    // Outside 0..1 the polynomial leaves that range: t = 2 would give 32. Inside, the slope is
    // zero at both ends, and 0.5 maps to 0.5.
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * t * (t * (6.0f * t - 15.0f) + 10.0f);
}

} // namespace Engine::FX::Rift
