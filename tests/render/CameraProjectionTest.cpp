// The camera's view and projection: the view from a camera transform, depth 0 at the near plane and 1
// at the far plane, the horizontal field of view across the width.
#include "render/CameraProjection.h"

#include "support/DebugGeometryLists.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Engine::Math::Matrix4;
namespace R = Engine::Render;

// The row vector (x, y, z, 1) times the matrix, divided by w.
std::array<float, 4> Project(const Matrix4& m, float x, float y, float z) {
    std::array<float, 4> out{};
    for (int c = 0; c < 4; ++c)
        out[c] = x * m.m[0][c] + y * m.m[1][c] + z * m.m[2][c] + m.m[3][c];
    return out;
}

TEST(CameraProjectionTest, ViewTakesTheNegatedAxesAndTheEye) {
    // Right = +x, forward = +y, up = +z, stored negated; the eye at (1, 2, 3).
    const Matrix4 camera{{{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {1, 2, 3, 1}}};
    const Matrix4 view = R::ViewMatrixFromCamera(camera);
    struct Case {
        float x, y, z;    // world
        float vx, vy, vz; // view: right, up, forward
    };
    for (const Case& c :
         {Case{1, 2, 3, 0, 0, 0}, Case{2, 2, 3, 1, 0, 0}, Case{1, 5, 3, 0, 0, 3}, Case{1, 2, 1, 0, -2, 0}}) {
        const auto v = Project(view, c.x, c.y, c.z);
        EXPECT_FLOAT_EQ(v[0], c.vx);
        EXPECT_FLOAT_EQ(v[1], c.vy);
        EXPECT_FLOAT_EQ(v[2], c.vz);
        EXPECT_FLOAT_EQ(v[3], 1.0f);
    }
    const Matrix4 identity = R::ViewMatrixFromCamera(Karnwick::Testing::IdentityViewCamera());
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(identity.m[r][c], r == c ? 1.0f : 0.0f);
}

TEST(CameraProjectionTest, DepthRunsFromTheNearToTheFarPlaneAndTheFieldOfViewIsHorizontal) {
    const float fov = 1.5707964f; // 90 degrees: the edge of the width at x = depth
    const Matrix4 m = R::CameraProjection(Karnwick::Testing::IdentityViewCamera(), fov, 200, 100);
    struct Case {
        float x, y, z;
        float ndcX, ndcY, depth;
    };
    for (const Case& c : {Case{0, 0, R::CameraNearPlane, 0, 0, 0}, Case{0, 0, R::CameraFarPlane, 0, 0, 1},
                          Case{4, 0, 4, 1, 0, -1}, Case{0, 2, 4, 0, 1, -1}}) {
        const auto p = Project(m, c.x, c.y, c.z);
        EXPECT_NEAR(p[0] / p[3], c.ndcX, 1e-5);
        EXPECT_NEAR(p[1] / p[3], c.ndcY, 1e-5);
        if (c.depth >= 0)
            EXPECT_NEAR(p[2] / p[3], c.depth, 1e-5);
    }
}

} // namespace
