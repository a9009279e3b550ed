// The view frustum and the first visibility pyramid look where the pictures look: along the camera's
// negated second row with its third row up. Each answers "in front and within the half-angle" for the
// points whose clip coordinates, through the scene camera's projection, lie inside the picture.
#include "world/view/ViewFrustum.h"
#include "world/view/ViewVisibility.h"

#include "core/math/Transform.h"
#include "core/math/Vector.h"
#include "render/scene/SceneCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using Engine::Math::Vec3;
using Engine::Math::Transform::Value;

// A camera at the eye looking along forward with up as the picture's up: rows right, back, up, eye.
Value Camera(const Vec3& eye, const Vec3& forward, const Vec3& up) {
    const Vec3 back = -forward;
    Value camera = Value::Identity();
    camera.SetAxis(0, Engine::Math::Cross(back, up));
    camera.SetAxis(1, back);
    camera.SetAxis(2, up);
    camera.SetTranslation(eye);
    return camera;
}

// Inside the picture: in front of the eye and within the clip square.
bool InPicture(const Value& camera, float fov, const Vec3& p) {
    const Engine::Math::Matrix4 m = Engine::Render::CameraProjection(camera, fov, 64, 64);
    float clip[4];
    for (int c = 0; c < 4; ++c)
        clip[c] = p.x * m.m[0][c] + p.y * m.m[1][c] + p.z * m.m[2][c] + m.m[3][c];
    return clip[3] > 0.0f && std::fabs(clip[0]) <= clip[3] && std::fabs(clip[1]) <= clip[3];
}

TEST(ViewDirection, FrustumAndPyramidLookWhereThePictureLooks) {
    constexpr float Fov = 1.0f; // half-angle 0.5 rad, tan 0.546
    const float c30 = std::cos(0.5235988f), s30 = std::sin(0.5235988f);
    struct CameraCase {
        const char* name;
        Vec3 eye, forward, up;
    } const cameras[] = {
        {"level, along +y", {0, 0, 2}, {0, 1, 0}, {0, 0, 1}},
        {"pitched down 30 degrees", {0, 0, 2}, {0, c30, -s30}, {0, s30, c30}},
        {"turned 90 degrees about z", {0, 0, 2}, {-1, 0, 0}, {0, 0, 1}},
    };
    struct PointCase {
        const char* name;
        float ahead, up, right; // in the camera's directions
        bool inside;
    } const points[] = {
        {"ahead", 10, 0, 0, true},     {"ahead, a little up and right", 10, 2, 2, true},
        {"behind", -10, 0, 0, false},  {"above", 0, 10, 0, false},
        {"below", 0, -10, 0, false},   {"ahead, above the half-angle", 10, 8, 0, false},
        {"ahead, below it", 10, -8, 0, false}, {"ahead, left beyond it", 10, 0, -8, false},
        {"ahead, right beyond it", 10, 0, 8, false},
    };
    for (const CameraCase& cam : cameras) {
        const Value camera = Camera(cam.eye, cam.forward, cam.up);
        const Vec3 right = camera.Axis(0);
        const Engine::World::ViewFrustum frustum = Engine::World::BuildViewFrustum(camera, Fov);
        const Engine::World::ViewPyramid pyramid = Engine::World::FirstViewPyramid(camera, Fov);
        for (const PointCase& pc : points) {
            SCOPED_TRACE(testing::Message() << cam.name << ": " << pc.name);
            const Vec3 p = cam.eye + cam.forward * pc.ahead + cam.up * pc.up + right * pc.right;
            ASSERT_EQ(InPicture(camera, Fov, p), pc.inside) << "the projection's answer";
            EXPECT_EQ(frustum.ContainsSphere(p, 0.01f), pc.inside);
            const Vec3 half{0.01f, 0.01f, 0.01f};
            EXPECT_EQ(Engine::World::TestBoxAgainstPyramid(pyramid, p + half, p - half, nullptr), !pc.inside)
                << "the pyramid answers outside";
            Engine::World::TransformValue at;
            at.matrix.SetTranslation(p);
            vur::ziz::ObjectBounds box;
            const float extents[6] = {-0.01f, -0.01f, -0.01f, 0.01f, 0.01f, 0.01f};
            std::copy(extents, extents + 6, box.working);
            EXPECT_EQ(frustum.ContainsBounds(box, at, 0), pc.inside) << "boxes, with the near test";
        }
        EXPECT_NEAR(Engine::Math::Dot(frustum.direction, cam.forward), 1.0f, 1e-5f);
        EXPECT_NEAR(Engine::Math::Dot(pyramid.forward, cam.forward), 1.0f, 1e-5f);
    }
}

} // namespace
