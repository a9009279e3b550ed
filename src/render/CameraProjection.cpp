/*
 * Builds the matrices that take a world point to clip space for row vectors, with translation in
 * row 3. The view comes from the camera matrix alone, the projection from the field of view and
 * the picture size.
 */
#include "render/CameraProjection.h"

#include <cmath>

namespace Engine::Render {

Math::Matrix4 ViewMatrixFromCamera(const Math::Matrix4& camera) {
    // The axes in view order (right, up, forward), un-negated.
    const int order[3] = {0, 2, 1};
    Math::Matrix4 view = Math::Matrix4::Identity();
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            view.m[row][column] = -camera.m[order[column]][row];
    // Puts the camera's position at the view origin. It reads the columns filled above, so it must
    // run after them.
    for (int column = 0; column < 3; ++column) {
        float dot = 0.0f;
        for (int row = 0; row < 3; ++row)
            dot += camera.m[3][row] * view.m[row][column];
        view.m[3][column] = -dot;
    }
    view.m[3][3] = 1.0f;
    return view;
}

Math::Matrix4 ProjectionMatrix(float fieldOfView, std::uint32_t width, std::uint32_t height) {
    const float t = std::tan(fieldOfView / 2.0f);
    // The field of view is horizontal and in radians. At 1920 by 1080 the aspect is 0.5625, so a
    // tangent of 1 gives 1 across and about 1.78 down. Neither size may be zero.
    const float aspect = static_cast<float>(height) / static_cast<float>(width);
    const float depthScale = CameraFarPlane / (CameraFarPlane - CameraNearPlane);
    Math::Matrix4 projection{};
    projection.m[0][0] = 0.1f / (0.1f * t);
    projection.m[1][1] = 0.1f / (0.1f * t * aspect);
    // After the divide by view depth, the near plane lands on 0 and the far plane on 1.
    projection.m[2][2] = depthScale;
    projection.m[2][3] = 1.0f;
    projection.m[3][2] = -CameraNearPlane * depthScale;
    return projection;
}

Math::Matrix4 CameraProjection(const Math::Matrix4& camera, float fieldOfView, std::uint32_t width,
                               std::uint32_t height) {
    Math::Matrix4 result;
    Math::Multiply4x4(result, ViewMatrixFromCamera(camera), ProjectionMatrix(fieldOfView, width, height));
    return result;
}

} // namespace Engine::Render
