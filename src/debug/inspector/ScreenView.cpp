/*
 * Converts between the world and display pixels for one camera. MakeScreenView gathers the camera
 * rows and sizes once; ProjectToScreen then takes a world point to a pixel, and PickRayDirection
 * takes a pixel to a world direction. Both use the same f and aspect, so a change to one mapping
 * must be mirrored in the other or picks drift away from the labels.
 */
#include "debug/inspector/ScreenView.h"

#include <cmath>

namespace Engine::Debug {
namespace {

constexpr float MinFieldOfView = 0.001f;
constexpr float DegenerateDirection = 1e-6f;

Math::Vec3 Row(const Math::Matrix4& m, int row) {
    return {m.m[row][0], m.m[row][1], m.m[row][2]};
}

} // namespace

ScreenView MakeScreenView(const Math::Matrix4& camera, float fieldOfView, std::uint32_t viewportWidth,
                          std::uint32_t viewportHeight, float displayWidth, float displayHeight) {
    ScreenView view;
    view.r1 = Row(camera, 0);
    view.r2 = Row(camera, 1);
    view.r3 = Row(camera, 2);
    view.position = Row(camera, 3);
    view.fieldOfView = fieldOfView;
    view.f = 1.0f / std::tan(fieldOfView / 2.0f);
    view.viewportWidth = static_cast<float>(viewportWidth);
    view.viewportHeight = static_cast<float>(viewportHeight);
    // A viewport of height 0 gives aspect 0 instead of a division by zero; PickRayDirection
    // refuses such a view before dividing by the aspect.
    view.aspect = viewportHeight != 0 ? view.viewportWidth / view.viewportHeight : 0.0f;
    view.displayWidth = displayWidth;
    view.displayHeight = displayHeight;
    return view;
}

bool ProjectToScreen(const ScreenView& view, const Math::Vec3& point, float& x, float& y) {
    const Math::Vec3 d = point - view.position;
    const float depth = -Math::Dot(d, view.r2);
    // Written as a negated comparison so that a NaN depth is refused too.
    if (!(depth > LabelNearDepth))
        return false;
    const float h = -Math::Dot(d, view.r1) / depth * view.f;
    const float v = Math::Dot(d, view.r3) / depth * view.f * view.aspect;
    if (!(h >= -1.0f && h <= 1.0f && v >= -1.0f && v <= 1.0f))
        return false;
    // Pixel y grows downwards while v grows upwards: on a 1920 by 1080 display, h = 0 and v = 1
    // give the pixel (960, 0).
    x = (h + 1.0f) / 2.0f * view.displayWidth;
    y = (1.0f - v) / 2.0f * view.displayHeight;
    return true;
}

bool PickRayDirection(const ScreenView& view, float mouseX, float mouseY, Math::Vec3& direction) {
    if (view.displayWidth <= 0.0f || view.displayHeight <= 0.0f || view.viewportWidth <= 0.0f ||
        view.viewportHeight <= 0.0f || !(view.fieldOfView > MinFieldOfView))
        return false;
    const float h = mouseX / view.displayWidth * 2.0f - 1.0f;
    const float v = 1.0f - mouseY / view.displayHeight * 2.0f;
    const Math::Vec3 d = (-view.r1) * (h / view.f) + (-view.r2) + view.r3 * (v / (view.f * view.aspect));
    const float squared = Math::Dot(d, d);
    if (!(squared > DegenerateDirection))
        return false;
    direction = d * (1.0f / std::sqrt(squared));
    return true;
}

} // namespace Engine::Debug
