/*
 * Builds the view and projection matrices for row vectors and multiplies them in that order, view
 * first.
 */
#include "render/scene/SceneCamera.h"

#include <cmath>

namespace Engine::Render {

Math::Matrix4 ViewMatrixFromCamera(const Math::Transform::Value& camera) {
    // Rows of the turned camera: -row0, -row2, -row1; the view holds them as columns.
    const int sourceRow[3] = {0, 2, 1};
    Math::Matrix4 view = Math::Matrix4::Identity();
    for (int column = 0; column < 3; ++column)
        for (int k = 0; k < 3; ++k)
            view.m[k][column] = -camera.m[sourceRow[column]][k];
    // Chosen so that the camera's own position maps to the origin: with identity axes and a camera
    // at x = 5, column 0 is (-1, 0, 0) and the translation is 5, giving -5 + 5 = 0.
    for (int column = 0; column < 3; ++column) {
        float dot = 0.0f;
        for (int k = 0; k < 3; ++k)
            dot += camera.m[3][k] * view.m[k][column];
        view.m[3][column] = -dot;
    }
    view.m[0][3] = view.m[1][3] = view.m[2][3] = 0.0f;
    view.m[3][3] = 1.0f;
    return view;
}

Math::Matrix4 SceneProjection(float fov, std::uint32_t width, std::uint32_t height) {
    // fov is the horizontal angle in radians; the vertical scale follows from the aspect, so width
    // must not be 0.
    const float t = std::tan(fov * 0.5f);
    const float sx = 0.1f / (0.1f * t);
    const float sy = 0.1f / (0.1f * t * static_cast<float>(height) / static_cast<float>(width));
    Math::Matrix4 projection;
    projection.m[0][0] = sx;
    projection.m[1][1] = sy;
    // Together with w = z, depth comes out as 0 at a distance of 0.05 and as 1 near 10000.
    projection.m[2][2] = 1.000005f;
    projection.m[2][3] = 1.0f;
    projection.m[3][2] = -0.05000025f;
    return projection;
}

Math::Matrix4 CameraProjection(const Math::Transform::Value& camera, float fov, std::uint32_t width,
                               std::uint32_t height) {
    Math::Matrix4 out;
    Math::Multiply4x4(out, ViewMatrixFromCamera(camera), SceneProjection(fov, width, height));
    return out;
}

} // namespace Engine::Render
