// The Rift camera's view matrices: rows -right, -forward, -up (fourth components 0) and the eye with 1,
// so the forward direction is the negated second row and the up direction the negated third row.
#pragma once

#include "core/math/Matrix4.h"
#include "core/math/Vector.h"

namespace Engine::FX::Rift {

// The springs' positions for a view: the camera offset from a reference point, the look offset and
// the up (facing) direction.
struct CameraPose {
    Math::Vec3 cameraOffset;
    Math::Vec3 lookOffset;
    Math::Vec3 up;
};

// A view at the eye looking along the direction. A direction of length at most 1e-6 looks along
// (0, 1, 0); an up parallel to the direction is replaced by (0, 0, 1), and when that is parallel too the
// right axis is (1, 0, 0).
Math::Matrix4 LookAt(const Math::Vec3& eye, const Math::Vec3& direction, const Math::Vec3& up);

// The pose of a view relative to a point: forward = normalised negated second row ((0, 1, 0) when
// shorter than 1e-6); camera offset = eye - point; look offset = camera offset + forward x max(0.5,
// |eye - point|); up = negated third row. Of a LookAt result it gives back the direction and the part of
// up orthogonal to it.
CameraPose CameraPoseFromView(const Math::Matrix4& view, const Math::Vec3& point);

// The blend-out weight t^3 (t (6 t - 15) + 10) of t clamped to 0..1.
float BlendWeight(float t);

} // namespace Engine::FX::Rift
