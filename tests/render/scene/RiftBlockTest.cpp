// The scene frame's rift block from the Rift transition's renderer parameters: the band clamped to 9000
// units about the eye, active only inside with a span left, the switch bytes, the values interpolated by
// the step fraction and the clock as given.
#include "render/scene/RiftBlock.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::Render;

// Baseline for both the active and the inactive cases. The numeric inputs differ from one another,
// so a value copied into the wrong field of the block shows up.
Engine::FX::Rift::RendererParameters Inside() {
    Engine::FX::Rift::RendererParameters p;
    p.inside = 1;
    p.centreX = 100.0f;
    p.centreY = -50.0f;
    p.radius = 8.0f;
    p.lowerBound = -600.0f;
    p.upperBound = 20400.0f;
    p.anchorHeight = 300.0f;
    p.visible = 1;
    p.drawn = 1;
    p.fading = 0;
    p.fadeBefore = 0.25f;
    p.fadeAfter = 0.75f;
    p.extraBefore = 2.0f;
    p.extraAfter = 4.0f;
    return p;
}

// Element [r][c] holds 4r + c + 1, so [2][3] is 12 while its transpose [3][2] is 15; a copy with
// rows and columns exchanged would fail.
Engine::Math::Matrix4 Numbered() {
    Engine::Math::Matrix4 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[r][c] = static_cast<float>(4 * r + c + 1);
    return m;
}

TEST(RiftBlockTest, TheBandIsClampedAboutTheEyeAndTheBlockActiveOnlyWithASpan) {
    struct Case {
        const char* name;
        bool inside;
        float eyeZ;
        bool active;
        float bottom, top;
    } cases[] = {
        {"eye inside the band", true, 1000.0f, true, -600.0f, 10000.0f},
        {"eye high above: lower limit raised", true, 15000.0f, true, 6000.0f, 20400.0f},
        {"band wholly 9000 above the eye", true, -9700.0f, false, 0.0f, 0.0f},
        {"band wholly 9000 below the eye", true, 29400.0f, false, 0.0f, 0.0f},
        {"player outside", false, 1000.0f, false, 0.0f, 0.0f},
    };
    // The limits are eye height plus and minus 9000. At 1000 that is -8000 to 10000, which cuts
    // the band -600 to 20400 down to -600 to 10000. At 29400 the lower limit is 20400, equal to
    // the band's top, and a span of zero counts as inactive.
    const Engine::Math::Matrix4 viewProjection = Numbered();
    for (const Case& c : cases) {
        Engine::FX::Rift::RendererParameters p = Inside();
        p.inside = c.inside ? 1 : 0;
        const float eye[3] = {1.0f, 2.0f, c.eyeZ};
        RiftBlock block;
        // A stale value: the inactive cases expect 0 here, so they fail if the fill leaves old
        // contents in place.
        block.top = 77.0f; // reset first
        FillRiftBlock(block, p, 0.5f, 123.5f, viewProjection, eye);
        EXPECT_EQ(block.active, c.active ? 1 : 0) << c.name;
        EXPECT_FLOAT_EQ(block.bottom, c.bottom) << c.name;
        EXPECT_FLOAT_EQ(block.top, c.top) << c.name;
        EXPECT_FLOAT_EQ(block.axisX, c.active ? 100.0f : 0.0f) << c.name;
        EXPECT_FLOAT_EQ(block.axisY, c.active ? -50.0f : 0.0f) << c.name;
        EXPECT_FLOAT_EQ(block.radius, c.active ? 8.0f : 0.0f) << c.name;
        EXPECT_FLOAT_EQ(block.baseHeight, c.active ? 300.0f : 0.0f) << c.name;
        EXPECT_FLOAT_EQ(block.eye[2], c.active ? c.eyeZ : 0.0f) << c.name;
        EXPECT_FLOAT_EQ(block.viewProjection[2][3], c.active ? 12.0f : 0.0f) << c.name;
        // The switches, the interpolated values and the clock whatever the band.
        EXPECT_EQ(block.swirl, 1) << c.name;
        EXPECT_EQ(block.previousRetain, 1) << c.name;
        EXPECT_EQ(block.retain, 0) << c.name;
        // Halfway through the step: 0.25 + 0.5 * (0.75 - 0.25) = 0.5 here, and 2 + 0.5 * (4 - 2) =
        // 3 for the spin.
        EXPECT_FLOAT_EQ(block.progress, 0.5f) << c.name;
        EXPECT_FLOAT_EQ(block.spinOffset, 3.0f) << c.name;
        EXPECT_FLOAT_EQ(block.clock, 123.5f) << c.name;
    }
}

TEST(RiftBlockTest, NoTransitionLeavesTheBlockZeroButTheClock) {
    const float eye[3] = {0.0f, 0.0f, 0.0f};
    RiftBlock block;
    FillRiftBlock(block, {}, 0.25f, 9.0f, Numbered(), eye);
    EXPECT_EQ(block.active, 0);
    EXPECT_EQ(block.swirl + block.previousRetain + block.retain, 0);
    EXPECT_EQ(block.progress, 0.0f);
    EXPECT_EQ(block.spinOffset, 0.0f);
    // The matrix passed in has 1 at [0][0], so a zero proves that an inactive block does not take
    // the matrix.
    EXPECT_EQ(block.viewProjection[0][0], 0.0f);
}

} // namespace
