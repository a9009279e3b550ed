/*
 * Exercises the two jobs of PcRenderContext that write into the view its viewFrame points at. The
 * transform stack goes through push, apply and reset, with the result read from the view's
 * currentWorld. The viewport rectangle and the projection matrix are worked out from the back
 * buffer size and the view's own settings. Both jobs take input from the view, so it is filled
 * before the call.
 */
#include "render/dx9/PcRenderContext.h"
#include "world/view/ViewProjection.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>

namespace {

using vur::render::PcRenderContext;
namespace Transform = Engine::Math::Transform;

// The context holds a bare pointer to the view member beside it, so an instance must stay where it
// was built while the context is in use.
struct ContextWithView {
    std::unique_ptr<PcRenderContext> context = std::make_unique<PcRenderContext>();
    Engine::World::ViewProjection view;
    ContextWithView(std::uint32_t width, std::uint32_t height) {
        context->viewFrame = &view;
        context->width = width;
        context->height = height;
    }
};

Transform::Value Translation(float x) {
    Transform::Value value = Transform::Value::Identity();
    value.m[3][0] = x;
    return value;
}

// Each push is composed with the entry below it and returns the new depth, which leaves 0 free to
// mean refused.
TEST(Dx9TransformStackTest, FourteenPushesThenRefusedAndResetAppliesTheBase) {
    ContextWithView setup(64, 48);
    PcRenderContext* context = setup.context.get();
    setup.view.baseWorld = Translation(100.0f);
    setup.view.baseWorldFlags = {1, 0, 0};
    PcRenderContext::ResetTransformStack(context);
    EXPECT_EQ(setup.view.currentWorld.m[3][0], 100.0f);
    EXPECT_EQ(setup.view.currentWorldFlags, setup.view.baseWorldFlags);

    const Transform::Flags moved{1, 0, 0};
    for (std::uint16_t i = 1; i <= 14; ++i)
        ASSERT_EQ(PcRenderContext::PushTransform(context, Translation(1.0f), moved), i);
    EXPECT_EQ(PcRenderContext::PushTransform(context, Translation(1.0f), moved), 0);
    EXPECT_EQ(context->transformStack.top, 14);
    PcRenderContext::ApplyTopTransform(context);
    // The base's 100 plus fourteen moves of 1; the refused push adds nothing.
    EXPECT_FLOAT_EQ(setup.view.currentWorld.m[3][0], 114.0f);
    EXPECT_EQ(setup.view.currentWorld.m[3][3], 1.0f);

    PcRenderContext::ResetTransformStack(context);
    EXPECT_EQ(context->transformStack.top, 0);
    EXPECT_EQ(setup.view.currentWorld.m[3][0], 100.0f);

    // A torn-down stack keeps its entries and refuses pushes.
    context->transformStack.capacity = 0;
    // The stack is empty after the reset, so it is the capacity of 0 and not the depth that
    // refuses.
    EXPECT_EQ(PcRenderContext::PushTransform(context, Translation(1.0f), moved), 0);
}

TEST(Dx9TransformStackTest, ViewportAndProjectionFromTheBackBuffer) {
    struct Case {
        std::uint32_t width, height;
        float verticalScale;
        float fractions[4];
        DWORD x, y, w, h;
        float m11;
    };
    // The vertical projection term follows the back buffer's shape and not the viewport's: the
    // 0.75 case has a 1280 x 540 viewport and still expects -1280/720 = -1.7777778. Its viewport
    // is centred, with (720 - 540) / 2 = 90 rows above it.
    const Case cases[] = {
        {1280, 720, 1.0f, {0, 0, 1, 1}, 0, 0, 1280, 720, -1.7777778f},
        {1280, 720, 0.75f, {0, 0, 1, 1}, 0, 90, 1280, 540, -1.7777778f},
        // A width fraction of 0 is the whole viewport.
        {1280, 720, 1.0f, {0.5f, 0.5f, 0, 0.25f}, 0, 0, 1280, 720, -1.7777778f},
        // The right half, bottom half.
        {800, 600, 1.0f, {0.5f, 0.5f, 0.5f, 0.5f}, 400, 300, 400, 300, -1.3333334f},
        // A taller scale than the back buffer is cut to its height.
        {640, 480, 2.0f, {0, 0, 1, 1}, 0, 0, 640, 480, -1.3333334f},
    };
    for (const Case& c : cases) {
        ContextWithView setup(c.width, c.height);
        setup.view.heightFactor = c.verticalScale;
        // The cotangent of half a right angle is 1, so the horizontal term is 1 and the vertical
        // one is the plain aspect ratio, negated.
        setup.view.fov = std::numbers::pi_v<float> / 2;
        setup.view.nearValue = 1.0f;
        setup.view.farValue = 3.0f;
        std::copy(std::begin(c.fractions), std::end(c.fractions), setup.view.viewportFractions);
        PcRenderContext::ComputeViewport(setup.context.get(), &setup.view);
        const D3DVIEWPORT9& v = setup.context->viewport;
        EXPECT_EQ(v.X, c.x) << c.width << " " << c.verticalScale;
        EXPECT_EQ(v.Y, c.y) << c.width << " " << c.verticalScale;
        EXPECT_EQ(v.Width, c.w) << c.width << " " << c.verticalScale;
        EXPECT_EQ(v.Height, c.h) << c.width << " " << c.verticalScale;
        EXPECT_EQ(v.MinZ, 0.0f);
        EXPECT_EQ(v.MaxZ, 1.0f);
        EXPECT_EQ(setup.view.viewportOrigin[0], static_cast<std::int32_t>(c.x));
        EXPECT_EQ(setup.view.viewportOrigin[1], static_cast<std::int32_t>(c.y));
        EXPECT_FLOAT_EQ(setup.view.projection[0][0], 1.0f);
        EXPECT_FLOAT_EQ(setup.view.projection[1][1], c.m11);
        EXPECT_FLOAT_EQ(setup.view.projection[2][2], 2.0f);
        EXPECT_EQ(setup.view.projection[2][3], 1.0f);
        EXPECT_EQ(setup.view.projection[3][2], -0.05f);
        EXPECT_EQ(setup.view.projection[3][3], 0.0f);
        // The projection register block holds the same matrix, transposed.
        EXPECT_FLOAT_EQ(setup.context->vertexShaders.constants[26][1], c.m11);
        // The width fraction of 0 is replaced in the view itself, so the case that starts with it
        // must come back changed.
        EXPECT_NE(setup.view.viewportFractions[2], 0.0f);
    }
}

} // namespace
