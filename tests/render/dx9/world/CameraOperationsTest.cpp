/*
 * Applies a camera to a bare render context and checks what follows from it: box culling, the view
 * rows, the parameter block and the way from a screen point back to the world. CameraSetup does
 * the shared preparation, and each test then calls the operations on its context. Expected values
 * come from a view along -y whose screen right is world -x, at 200 x 150 pixels.
 */
#include "render/dx9/world/CameraOperations.h"
#include "render/dx9/PcRenderContext.h"
#include "support/ScreenEffectsScope.h"
#include "world/view/ViewProjection.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>

namespace {

using namespace Engine::Render::DX9;
using Engine::Math::Vec3;
using vur::render::PcRenderContext;
namespace Transform = Engine::Math::Transform;

// A renderer of 200 x 150 whose camera sits at `eye` with the identity axes: the view looks along -y.
struct CameraSetup {
    // Members are destroyed in reverse order, so this scope outlives the context and the view.
    Karnwick::Testing::ScreenEffectsScope effects;
    std::unique_ptr<PcRenderContext> context = std::make_unique<PcRenderContext>();
    Engine::World::ViewProjection view;
    explicit CameraSetup(Vec3 eye, bool perspective = true) {
        // The context keeps a plain pointer to the member view, so a CameraSetup has to stay where
        // it was built. ApplyCamera receives no size or projection kind of its own, so these are
        // stored in the context and the view before the call.
        context->viewFrame = &view;
        context->width = 200;
        context->height = 150;
        view.perspective = perspective ? 1 : 0;
        Transform::Value camera = Transform::Value::Identity();
        camera.SetTranslation(eye);
        ApplyCamera(context.get(), camera, std::numbers::pi_v<float> / 2);
    }
};

TEST(Dx9CameraOperationsTest, BoxesBehindTheEyeOrBesideTheViewAreOutside) {
    CameraSetup setup({0, 0, 0});
    struct Case {
        const char* name;
        Vec3 at;
        bool outside;
    };
    // The boxes reach 1 to each side of the given point. The one behind covers y 9 to 11 while the
    // view runs along -y; the one to the side covers x 99 to 101 at a depth of 9 to 11. The box
    // around the eye is partly in front of it and must count as visible.
    const Case cases[] = {
        {"ahead", {0, -10, 0}, false},
        {"behind the eye", {0, 10, 0}, true},
        {"far to the side", {100, -10, 0}, true},
        {"around the eye", {0, 0, 0}, false},
    };
    const Vec3 min{-1, -1, -1}, max{1, 1, 1};
    const Transform::Flags flags{1, 0, 0};
    for (const Case& c : cases) {
        Transform::Value placed = Transform::Value::Identity();
        placed.SetTranslation(c.at);
        EXPECT_EQ(IsBoxOutsideView(setup.context.get(), &min, &max, &placed, &flags), c.outside) << c.name;
    }
    const Transform::Value identity = Transform::Value::Identity();
    // A missing corner or context reports the box as outside, so a caller that skips such boxes
    // needs no null check of its own.
    EXPECT_TRUE(IsBoxOutsideView(setup.context.get(), nullptr, &max, &identity, &flags));
    EXPECT_TRUE(IsBoxOutsideView(nullptr, &min, &max, &identity, &flags));
}

TEST(Dx9CameraOperationsTest, CameraRowsViewParametersAndUnprojection) {
    CameraSetup setup({1, 2, 3});
    const auto& rows = setup.view.frame.rows;
    // The rows are the view's axes in world space: the first along -x, the second along -z, the
    // third along -y.
    EXPECT_EQ(rows[0][0], -1.0f);
    EXPECT_EQ(rows[1][2], -1.0f);
    EXPECT_EQ(rows[2][1], -1.0f);
    // Row 3 holds the translation, so this is the eye's y.
    EXPECT_EQ(setup.context->worldFrameRecords.camera[3][1], 2.0f);
    EXPECT_EQ(setup.context->worldFrameRecords.cameraApplied, 1);

    const ViewParameters block = BuildViewParameters(setup.context.get());
    // Elements 0 and 2 are the eye's x and z.
    EXPECT_EQ(block[0], 1.0f);
    EXPECT_EQ(block[2], 3.0f);
    EXPECT_EQ(block[4], -1.0f); // the view's third row: along -y
    // Zero for a perspective view; the orthographic test below finds a value here.
    EXPECT_EQ(block[18], 0.0f);
    EXPECT_EQ(block[20], 255.0f);

    // The centre pixel at depth 4 lies 4 ahead of the eye; a pixel to the right moves along -x.
    const Vec3 centre = ScreenPointToWorld(setup.context.get(), 100, 75, 4);
    // Pixel (100, 75) is the middle of 200 x 150, so x and z stay those of the eye and y becomes 2
    // - 4 = -2.
    EXPECT_FLOAT_EQ(centre.x, 1.0f);
    EXPECT_FLOAT_EQ(centre.y, -2.0f);
    EXPECT_FLOAT_EQ(centre.z, 3.0f);
    const Vec3 right = ScreenPointToWorld(setup.context.get(), 200, 75, 4);
    // The pixel is 100 to the right of the centre. That offset is divided by the horizontal scale,
    // multiplied by depth 4 and subtracted, as screen right is -x.
    EXPECT_FLOAT_EQ(right.x, 1.0f - 100.0f / setup.view.horizontalScale * 4.0f);
}

TEST(Dx9CameraOperationsTest, AnOrthographicViewDoesNotScaleByDepth) {
    CameraSetup setup({0, 0, 0}, false);
    const Vec3 near = ScreenPointToWorld(setup.context.get(), 200, 75, 1);
    const Vec3 far = ScreenPointToWorld(setup.context.get(), 200, 75, 8);
    // The same pixel at depths 1 and 8 keeps its x, and depth moves the point along -y only.
    EXPECT_FLOAT_EQ(near.x, far.x);
    EXPECT_FLOAT_EQ(far.y, -8.0f);
    EXPECT_EQ(BuildViewParameters(setup.context.get())[18],
              -(setup.view.orthographicSize * setup.view.orthographicZoom));
}

} // namespace
