// The view the inspector's labels and pick ray are built with: the rendered world's camera matrix (rows
// 1-3 the negated right, forward and up vectors, row 4 the position), its field of view, the viewport
// (its aspect) and ImGui's display size (the pixels labels are placed in).
#pragma once

#include "core/math/Matrix4.h"
#include "core/math/Vector.h"

#include <cstdint>

namespace Engine::Debug {

struct ScreenView {
    Math::Vec3 position;
    Math::Vec3 r1; // the camera matrix's rows
    Math::Vec3 r2;
    Math::Vec3 r3;
    float fieldOfView = 0.0f;
    float f = 0.0f; // 1 / tan(field of view / 2)
    float aspect = 0.0f;
    float viewportWidth = 0.0f;
    float viewportHeight = 0.0f;
    float displayWidth = 0.0f;
    float displayHeight = 0.0f;
};

ScreenView MakeScreenView(const Math::Matrix4& camera, float fieldOfView, std::uint32_t viewportWidth,
                          std::uint32_t viewportHeight, float displayWidth, float displayHeight);

// Points closer along the view than this are not projected.
inline constexpr float LabelNearDepth = 0.05f;

// The point's pixel on the display: false when it lies no deeper than 0.05 along the view or outside the
// view's -1 to 1 square horizontally or vertically.
bool ProjectToScreen(const ScreenView& view, const Math::Vec3& point, float& x, float& y);
// The normalised direction from the camera through the display pixel; false when the display or the
// viewport has no size, the field of view is not above 0.001 or the direction degenerates.
bool PickRayDirection(const ScreenView& view, float mouseX, float mouseY, Math::Vec3& direction);

} // namespace Engine::Debug
