// The glow, water and heat shimmer passes on lavapipe with the validation layer watching, read back
// through F12: the glow mixes by its weight and its alpha clear touches alpha only; water changes only
// the pixels its coverage marks; heat changes only pixels under its grid. Pictures go to test-images
// (vulkan-composition-*.png) for a person to look at.
#include "support/CompositionKit.h"
#include "support/GpuFrameTest.h"
#include "support/SceneFrameBuilder.h"
#include "support/VulkanFrameCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

using namespace Karnwick::Testing;
namespace R = Engine::Render;

namespace {

// Each channel within `tolerance` steps.

std::uint32_t Channel(std::uint32_t argb, int shift) {
    return (argb >> shift) & 0xFF;
}

// A quad over the whole image; colours packed with red in the low byte, left and right edges.
R::SceneFrameBuilder Scene(std::uint32_t left, std::uint32_t right,
                           const std::function<void(R::SceneFrame&)>& add) {
    return [=](R::SceneFrame& scene) {
        AddFullScreenQuad(scene, left, right);
        add(scene);
    };
}

class CompositionGpuTest : public GpuFrameTest {
protected:
    void Write(const VulkanFrameCapture& capture, const std::string& name) const {
        WritePicture(capture.Pixels(), "vulkan-composition-" + name);
    }
};

TEST_F(CompositionGpuTest, GlowMixesByItsWeightAndItsClearTouchesAlphaOnly) {
    VulkanFrameCapture capture;
    const std::uint32_t weighted = 0xFF505050u; // glow weight (alpha) 1
    ASSERT_TRUE(capture.Capture({}, nullptr, Scene(weighted, weighted, [](R::SceneFrame&) {})));
    const std::uint32_t plain = capture.At(extent_.width / 2, extent_.height / 2);
    ASSERT_EQ(plain >> 24, 0xFFu);

    // The alpha clear before the effect items takes the scene's weight: colour kept, alpha 0.
    ASSERT_TRUE(
        capture.Capture({}, nullptr, Scene(weighted, weighted, [](R::SceneFrame& s) { MarkGlow(s, 0, 0); })));
    Write(capture, "glow-cleared");
    const std::uint32_t cleared = capture.At(extent_.width / 2, extent_.height / 2);
    EXPECT_EQ(cleared >> 24, 0u);
    EXPECT_TRUE(ChannelsNear(cleared & 0xFFFFFFu, plain & 0xFFFFFFu)) << "weight 0 leaves the colour";

    // An effect item writing weight 1: the picture becomes the small copy brightened by 1.25.
    ASSERT_TRUE(capture.Capture({}, nullptr, Scene(weighted, weighted, [](R::SceneFrame& s) {
                                    const std::vector<R::SceneVertex> quad = {
                                        SceneFrameBuilder::Vertex(-1, -1, 0.4f, 0xFF505050u),
                                        SceneFrameBuilder::Vertex(1, -1, 0.4f, 0xFF505050u),
                                        SceneFrameBuilder::Vertex(-1, 1, 0.4f, 0xFF505050u),
                                        SceneFrameBuilder::Vertex(1, 1, 0.4f, 0xFF505050u)};
                                    SceneFrameBuilder builder(s.width, s.height);
                                    builder.Frame() = std::move(s);
                                    builder.Triangles(quad, {0, 1, 2, 2, 1, 3});
                                    builder.LastItem().cullMode = 0;
                                    builder.LastItem().firstProjectionInput = R::NoScenePosition;
                                    s = builder.Take();
                                    MarkGlow(s, 0, 1);
                                })));
    Write(capture, "glow-weight-1");
    const auto brightened = static_cast<std::uint32_t>(std::lround(Channel(plain, 0) * 1.25));
    EXPECT_TRUE(ChannelsNear(capture.At(extent_.width / 2, extent_.height / 2) & 0xFFFFFFu,
                             brightened << 16 | brightened << 8 | brightened, 2));
}

TEST_F(CompositionGpuTest, WaterChangesOnlyThePixelsItCovers) {
    VulkanFrameCapture capture;
    const std::uint32_t colour = 0xFF406080u; // red 0x80, green 0x60, blue 0x40
    ASSERT_TRUE(capture.Capture({}, nullptr, Scene(colour, colour, [](R::SceneFrame&) {})));
    const std::vector<std::uint32_t> plain = capture.Pixels();
    ASSERT_TRUE(capture.Capture({}, nullptr, Scene(colour, colour, [](R::SceneFrame& s) {
                                    AddWaterQuad(s, -0.5f, -0.5f, 0.5f, 0.5f, 0.25f, {0.0f, 0.0f, 1.0f});
                                })));
    Write(capture, "water");
    const std::uint32_t w = extent_.width, h = extent_.height;
    // Outside the quad nothing changed; inside, the flat scene tinted by 0.085 and darkened by the
    // specular term of 0 (a normal facing the camera) by 0.1.
    for (const auto& [x, y] : {std::pair{2u, 2u}, std::pair{w - 3, h - 3}, std::pair{w / 8, h / 2}})
        EXPECT_EQ(capture.At(x, y), plain[y * w + x]) << x << "," << y;
    const std::uint32_t inside = capture.At(w / 2, h / 2);
    const auto expected = [&](int shift, float tint) {
        const float base = static_cast<float>(Channel(plain[(h / 2) * w + w / 2], shift)) / 255.0f;
        return static_cast<std::uint32_t>(std::lround((base * 0.915f + tint * 0.085f) * 0.9f * 255.0f));
    };
    const std::uint32_t want =
        0xFF000000u | expected(16, 0.0f) << 16 | expected(8, 0.0f) << 8 | expected(0, 1.0f);
    EXPECT_TRUE(ChannelsNear(inside, want, 2));
}

TEST_F(CompositionGpuTest, HeatChangesOnlyPixelsUnderItsGrid) {
    VulkanFrameCapture capture;
    const std::uint32_t left = 0xFF0000FFu, right = 0xFF00FF00u; // red to green across the image
    ASSERT_TRUE(capture.Capture({}, nullptr, Scene(left, right, [](R::SceneFrame&) {})));
    const std::vector<std::uint32_t> plain = capture.Pixels();
    const float x = 40, y = 30, size = 60;
    ASSERT_TRUE(capture.Capture({}, nullptr, Scene(left, right, [&](R::SceneFrame& s) {
                                    AddHeatPatch(s.screenEffects, x, y, size, size, 0.08f, s.width, s.height);
                                })));
    Write(capture, "heat");
    const std::vector<std::uint32_t>& heat = capture.Pixels();
    int changedInside = 0;
    for (std::uint32_t py = 0; py < extent_.height; ++py)
        for (std::uint32_t px = 0; px < extent_.width; ++px) {
            const std::size_t i = std::size_t{py} * extent_.width + px;
            const bool inside = px >= x && px <= x + size && py >= y && py <= y + size;
            if (!inside)
                ASSERT_EQ(heat[i], plain[i]) << px << "," << py;
            else
                changedInside += heat[i] != plain[i];
        }
    EXPECT_GT(changedInside, 100);

    // The same frame twice is the same picture.
    const std::vector<std::uint32_t> first = heat;
    ASSERT_TRUE(capture.Capture({}, nullptr, Scene(left, right, [&](R::SceneFrame& s) {
                                    AddHeatPatch(s.screenEffects, x, y, size, size, 0.08f, s.width, s.height);
                                })));
    EXPECT_EQ(capture.Pixels(), first);
}

} // namespace
