// The inspector's projection of points to display pixels and its pick ray through a pixel.
#include "debug/inspector/ScreenView.h"

#include "support/InspectorWorldKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace Karnwick::Testing;
namespace Debug = Engine::Debug;
using Engine::Math::Vec3;

// A camera at the origin looking along +y with z up and a field of view of 90 degrees (f = 1).
constexpr float RightAngle = std::numbers::pi_v<float> / 2.0f;

// The viewport stays 1280 by 720 here while the display size varies, so a test can tell apart what
// comes from the viewport (the aspect) and what comes from the display (the pixel scale).
Debug::ScreenView AlongY(float displayWidth = 1280, float displayHeight = 720, float fov = RightAngle) {
    return Debug::MakeScreenView(CameraLookingAt({0, 0, 0}, {0, 1, 0}), fov, 1280, 720, displayWidth,
                                 displayHeight);
}

TEST(ScreenViewTest, KnownPointsLandOnKnownPixels) {
    struct Case {
        Vec3 point;
        float x;
        float y;
    };
    const float aspect = 1280.0f / 720.0f;
    // A point's h is x / depth and its v is z / depth times the aspect, depth being y for this
    // camera. The pixel is ((1 + h) / 2 x width, (1 - v) / 2 x height), with v subtracted because
    // pixel rows count downwards. For {2.5, 5, -1} the depth is 5, so h = 0.5 gives 1.5 / 2 x 1280
    // = 960, and v = -0.2 x aspect puts the point below the middle.
    const Case cases[] = {
        {{0, 10, 0}, 640, 360},
        {{5, 10, 0}, 960, 360},                           // h = 0.5
        {{-10, 10, 0}, 0, 360},                           // h = -1: the edge still counts
        {{0, 10, 2}, 640, (1 - 0.2f * aspect) / 2 * 720}, // v = 2 / 10 x aspect
        {{0, 10, -5 / aspect}, 640, 540},                 // v = -0.5
        {{2.5f, 5, -1}, 960, (1 + 0.2f * aspect) / 2 * 720},
    };
    const Debug::ScreenView view = AlongY();
    for (const Case& c : cases) {
        float x = -1;
        float y = -1;
        ASSERT_TRUE(Debug::ProjectToScreen(view, c.point, x, y))
            << c.point.x << " " << c.point.y << " " << c.point.z;
        EXPECT_NEAR(x, c.x, 1e-3f);
        EXPECT_NEAR(y, c.y, 1e-3f);
    }
    // The display's pixels, the viewport's aspect.
    float x = 0;
    float y = 0;
    // Here h is 0.5 again, but half the display width gives 1.5 / 2 x 640 = 480.
    ASSERT_TRUE(Debug::ProjectToScreen(AlongY(640, 360), {5, 10, 2}, x, y));
    EXPECT_NEAR(x, 480, 1e-3f);
    EXPECT_NEAR(y, (1 - 0.2f * aspect) / 2 * 360, 1e-3f);
}

TEST(ScreenViewTest, PointsTooCloseBehindOrOutsideTheViewAreRefused) {
    const Debug::ScreenView view = AlongY();
    float x = 0;
    float y = 0;
    // The depth limit is strict: 0.05 itself is refused and 0.0501 passes, so a division by a
    // depth near zero is not reached.
    EXPECT_FALSE(Debug::ProjectToScreen(view, {0, 0.05f, 0}, x, y)) << "depth 0.05 must be exceeded";
    EXPECT_TRUE(Debug::ProjectToScreen(view, {0, 0.0501f, 0}, x, y));
    EXPECT_FALSE(Debug::ProjectToScreen(view, {0, -5, 0}, x, y)) << "behind";
    EXPECT_FALSE(Debug::ProjectToScreen(view, {10.5f, 10, 0}, x, y)) << "h beyond 1";
    EXPECT_FALSE(Debug::ProjectToScreen(view, {-10.5f, 10, 0}, x, y)) << "h beyond -1";
    // A height of 6 is well inside by h's measure, but the aspect is applied first: 6 / 10 x 1.778
    // is about 1.07.
    EXPECT_FALSE(Debug::ProjectToScreen(view, {0, 10, 6}, x, y)) << "v beyond 1";
    // Comparisons with a NaN are false, so the range check has to be one that a NaN fails, not one
    // that it slips past.
    EXPECT_FALSE(Debug::ProjectToScreen(view, {0, 10, std::nanf("")}, x, y));
}

TEST(ScreenViewTest, ThePickRayGoesThroughThePixelItStartsFrom) {
    const Debug::ScreenView view = AlongY();
    Vec3 direction;
    ASSERT_TRUE(Debug::PickRayDirection(view, 640, 360, direction));
    EXPECT_NEAR(direction.x, 0, 1e-6f);
    EXPECT_NEAR(direction.y, 1, 1e-6f);
    EXPECT_NEAR(direction.z, 0, 1e-6f);
    // h = 0.5 and v = 0.25: (0.5 / f, 1, 0.25 / (f x aspect)) normalised.
    const float aspect = 1280.0f / 720.0f;
    // The projection run backwards: h = 2 x 960 / 1280 - 1 = 0.5 and v = 1 - 2 x 270 / 720 = 0.25.
    ASSERT_TRUE(Debug::PickRayDirection(view, 960, 270, direction));
    const Vec3 expected = Engine::Math::Normalize3({0.5f, 1.0f, 0.25f / aspect});
    EXPECT_NEAR(direction.x, expected.x, 1e-6f);
    EXPECT_NEAR(direction.y, expected.y, 1e-6f);
    EXPECT_NEAR(direction.z, expected.z, 1e-6f);
    // Any point along it lands on the pixel again.
    float x = 0;
    float y = 0;
    // The factor 7 cancels in the division by depth; it only has to keep the point beyond the near
    // limit.
    ASSERT_TRUE(Debug::ProjectToScreen(view, direction * 7.0f, x, y));
    EXPECT_NEAR(x, 960, 1e-2f);
    EXPECT_NEAR(y, 270, 1e-2f);
}

TEST(ScreenViewTest, NoRayWithoutADisplayAViewportOrAFieldOfView) {
    Vec3 direction;
    EXPECT_FALSE(Debug::PickRayDirection(AlongY(0, 720), 10, 10, direction));
    EXPECT_FALSE(Debug::PickRayDirection(AlongY(1280, 0), 10, 10, direction));
    // The limit on the field of view is strict too: 0.001 gives no ray, 0.0011 does.
    EXPECT_FALSE(Debug::PickRayDirection(AlongY(1280, 720, 0.001f), 10, 10, direction));
    EXPECT_TRUE(Debug::PickRayDirection(AlongY(1280, 720, 0.0011f), 10, 10, direction));
    EXPECT_FALSE(Debug::PickRayDirection(
        Debug::MakeScreenView(CameraLookingAt({0, 0, 0}, {0, 1, 0}), RightAngle, 1280, 0, 1280, 720), 10, 10,
        direction));
    // Zeroing the upper 3 x 3 block leaves a camera without axes, so the direction built from it
    // is the zero vector, which cannot be normalised.
    Engine::Math::Matrix4 collapsed = Engine::Math::Matrix4::Identity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            collapsed.m[r][c] = 0.0f;
    EXPECT_FALSE(Debug::PickRayDirection(Debug::MakeScreenView(collapsed, RightAngle, 1280, 720, 1280, 720),
                                         640, 360, direction))
        << "a direction of no length";
}

} // namespace
