// Whole Vulkan frames on lavapipe under Xvfb with the validation layer watching: the display pass's
// calibration ramp read back from the window, UI quads of every texture kind and a letterboxed movie
// read back through the F12 capture. Every drawn picture is written to test-images for a person.
#include "render/GammaRamp.h"
#include "render/Screenshot.h"
#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/Frame.h"
#include "render/vulkan/Presentation.h"
#include "render/vulkan/TransparentPass.h"

#include "core/Window.h"
#include "render/vulkan/ColorTarget.h"
#include "render/vulkan/Display.h"
#include "support/ColorTargetReadback.h"
#include "support/GpuEnvironment.h"
#include "support/MovieFrames.h"
#include "support/TestImage.h"
#include "support/TestSwapchain.h"
#include "support/TextureSources.h"
#include "support/UiFrameBuilder.h"
#include "support/X11WindowPixels.h"
#include "support/SceneFrameBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;

namespace {

// The last screenshot the frame delivered, as 0xAARRGGBB.
std::vector<std::uint32_t> shotPixels;
Engine::Render::ScreenshotImage shot;
void KeepShot(const Engine::Render::ScreenshotImage& image) {
    shot = image;
    shotPixels.assign(static_cast<std::size_t>(image.width) * image.height, 0);
    const auto* bytes = static_cast<const std::uint8_t*>(image.pixels);
    for (std::size_t i = 0; i < shotPixels.size(); ++i) {
        const std::uint8_t* p = bytes + (i / image.width) * image.pitch + (i % image.width) * 4;
        const bool bgra = image.pixelFormat == 0;
        const std::uint32_t red = bgra ? p[2] : p[0];
        const std::uint32_t blue = bgra ? p[0] : p[2];
        shotPixels[i] = std::uint32_t{p[3]} << 24 | red << 16 | std::uint32_t{p[1]} << 8 | blue;
    }
}

class VulkanFrameGpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GpuEnvironment::Active())
            GTEST_SKIP() << "the GPU entry (KARNWICK_GPU_TESTS) runs this test";
        const vk::WindowState window = vk::ReadWindowState(Engine::Platform::MainWindow());
        extent_ = {window.width, window.height};
        ASSERT_TRUE(BuildTestSwapchain(extent_));
        previous_ = Engine::Render::SetScreenshotReceiver(KeepShot);
        shotPixels.clear();
    }
    void TearDown() override {
        if (!GpuEnvironment::Active())
            return;
        DestroyTestSwapchain();
        Engine::Render::SetScreenshotReceiver(previous_);
        Engine::Render::ScreenshotRequested() = false;
        Engine::Render::StoreGammaRamp(Engine::Render::GammaRamp::Identity().levels);
    }

    // Draws the frame with an F12 capture, waits for the GPU and has the capture delivered.
    void CaptureFrame(const Engine::Render::UIFrameBuilder& ui,
                      const Engine::Movies::MovieFrame* movie = nullptr,
                      const Engine::Render::SceneFrameBuilder& scene = {}) {
        Engine::Render::ScreenshotRequested() = true;
        ASSERT_TRUE(vk::RenderFrame(true, movie, ui, scene));
        ASSERT_FALSE(Engine::Render::ScreenshotRequested());
        ASSERT_EQ(vk::Context().deviceTable.vkDeviceWaitIdle(vk::Context().device), VK_SUCCESS);
        ASSERT_TRUE(vk::RenderFrame(true, movie, ui, scene)); // polls the fence and delivers
        ASSERT_EQ(shotPixels.size(), std::size_t{extent_.width} * extent_.height);
    }
    std::uint32_t Shot(std::uint32_t x, std::uint32_t y) const { return shotPixels[y * extent_.width + x]; }

    VkExtent2D extent_{};
    Engine::Render::ScreenshotReceiver previous_ = nullptr;
};

// Each channel within one step of the expected colour.
::testing::AssertionResult Near(std::uint32_t actual, std::uint32_t expected) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (a - e > 1 || e - a > 1)
            return ::testing::AssertionFailure() << std::hex << actual << " is not near " << expected;
    }
    return ::testing::AssertionSuccess();
}

// One full-screen quad in the opaque list per case, its colour read back at the centre: vertex and
// material colours with red in the low byte, the alpha test at reference 0.5, fog switching at its end
// when the range has no slope, the shadow-visibility technique; the lightmap pass multiplies by one
// minus its colour.
TEST_F(VulkanFrameGpuTest, SceneRecordsDrawTheirColoursAlphaTestAndFog) {
    namespace R = Engine::Render;
    struct Case {
        const char* name;
        std::function<void(R::MaterialRecord&, R::DrawItem&)> set;
        std::uint32_t expected; // 0xAARRGGBB
        bool lightmap = false;
    };
    const Case cases[] = {
        {"red vertex", [](R::MaterialRecord&, R::DrawItem&) {}, 0xFFFF0000u},
        {"red material colour",
         [](R::MaterialRecord& m, R::DrawItem&) {
             m.colourMode = 3;
             m.constantColour = 0xFF0000FFu;
         },
         0xFFFF0000u},
        {"alpha 0.5 fails reference 0.5",
         [](R::MaterialRecord& m, R::DrawItem&) {
             m.alphaTestKind = 1;
             m.alpha = 0.5f;
             m.alphaOverride = 0.5f;
         },
         0x00000000u},
        {"alpha 0.51 passes reference 0.5",
         [](R::MaterialRecord& m, R::DrawItem&) {
             m.alphaTestKind = 1;
             m.alpha = 0.5f;
             m.alphaOverride = 0.51f;
         },
         0x82FF0000u},
        {"fog past its end",
         [](R::MaterialRecord&, R::DrawItem& b) { b.fog = {1, {}, 0x00FF0000u, 0.5f, 0.5f, 1.0f}; },
         0xFF0000FFu},
        {"fog before its end",
         [](R::MaterialRecord&, R::DrawItem& b) { b.fog = {1, {}, 0x00FF0000u, 2.0f, 2.0f, 1.0f}; },
         0xFFFF0000u},
        {"shadow visibility", [](R::MaterialRecord& m, R::DrawItem&) { m.passKind = 12; }, 0xFFFFFFFFu},
        // Opaque main texel: the secondary texture (green) doubled and tinted by the quarter-grey tint.
        {"technique 2 reflects its tinted secondary texture",
         [](R::MaterialRecord& m, R::DrawItem&) {
             static const std::vector<std::uint8_t> green = {0, 0xFF, 0, 0xFF};
             m.passKind = 2;
             m.secondTexture = TextureSourceOf(green, 1, 1, 1, vk::PixelB8G8R8A8);
             m.secondColour = 0x00404040u;
         },
         0xFF008000u},
        // Zero bone rows would collapse every skinned vertex: unused influences (65535) leave them be.
        {"bones all unused", [](R::MaterialRecord&, R::DrawItem& b) { b.firstSkinBone = 0; }, 0xFFFF0000u},
        {"lightmap of red", [](R::MaterialRecord&, R::DrawItem&) {}, 0xFF000000u, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fill = [&c](R::SceneFrame& scene) {
            SceneFrameBuilder builder(scene.width, scene.height);
            const std::uint32_t red = 0xFF0000FFu;
            const std::vector<R::SceneVertex> quad = {
                SceneFrameBuilder::Vertex(-1, -1, 0.5f, red), SceneFrameBuilder::Vertex(1, -1, 0.5f, red),
                SceneFrameBuilder::Vertex(-1, 1, 0.5f, red), SceneFrameBuilder::Vertex(1, 1, 0.5f, red)};
            R::MaterialRecord material;
            R::DrawItem batch;
            c.set(material, batch);
            builder.Triangles(quad, {0, 1, 2, 2, 1, 3}, {material}, SceneFrameBuilder::List::Opaque);
            builder.LastItem().fog = batch.fog;
            builder.LastItem().cullMode = 0;
            builder.LastItem().firstProjectionInput = R::NoScenePosition;
            if (batch.firstSkinBone != R::NoScenePosition)
                builder.Skin(std::vector<R::Row4>(4));
            if (c.lightmap) {
                builder.Triangles(quad, {0, 1, 2, 2, 1, 3}, {material}, SceneFrameBuilder::List::Late);
                builder.LastItem().cullMode = 0;
            }
            scene = builder.Take();
        };
        CaptureFrame({}, nullptr, fill);
        EXPECT_TRUE(Near(Shot(extent_.width / 2, extent_.height / 2), c.expected));
        std::string file = std::string("vulkan-scene-") + c.name;
        std::replace(file.begin(), file.end(), ' ', '-');
        TestImage(extent_.width, extent_.height, shotPixels).Write(file);
    }
}

// Per-pixel lighting (technique 8): a flat normal map facing a directional light gives twice the
// texel times the light's colour. Technique 9 with a light tilted to (0.6, 0, 0.8) and the camera above:
// the half vector gives a response of 0.95, linear in row 0 and under 1/255 in row 7 (power 128).
TEST_F(VulkanFrameGpuTest, PerPixelRecordsLightTheirNormalMap) {
    namespace R = Engine::Render;
    static const std::vector<std::uint8_t> flat = {0xFF, 0x80, 0x80, 0xFF}; // blue, green, red, alpha
    struct Case {
        const char* name;
        std::uint32_t technique;
        std::uint32_t specularRow;
        float lightX, lightZ;
        std::uint32_t expected;
    } const cases[] = {
        {"diffuse", 8, 0, 0.0f, 1.0f, 0xFFFF8000u},
        {"specular-row-0", 9, 0, 0.6f, 0.8f, 0xFFF37900u},
        {"specular-row-7", 9, 7, 0.6f, 0.8f, 0xFF000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fill = [&c](R::SceneFrame& scene) {
            SceneFrameBuilder builder(scene.width, scene.height);
            const std::vector<R::SceneVertex> quad = {
                SceneFrameBuilder::Vertex(-1, -1, 0.5f), SceneFrameBuilder::Vertex(1, -1, 0.5f),
                SceneFrameBuilder::Vertex(-1, 1, 0.5f), SceneFrameBuilder::Vertex(1, 1, 0.5f)};
            std::vector<R::TangentVertex> tangent(4);
            for (std::size_t i = 0; i < 4; ++i) {
                std::copy(quad[i].position, quad[i].position + 3, tangent[i].position);
                tangent[i].normal[2] = 1.0f;
                tangent[i].tangent[0] = 1.0f;
            }
            R::LightSetRecord lights;
            lights.lightCount = 1;
            lights.lightingEnabled = 1;
            lights.lights[0].type = R::DirectionalLight;
            lights.lights[0].direction[0] = c.lightX;
            lights.lights[0].direction[2] = c.lightZ;
            lights.lights[0].colour[0] = 0.5f;
            lights.lights[0].colour[1] = 0.25f;
            lights.lights[0].specularColour[0] = 0.5f;
            lights.lights[0].specularColour[1] = 0.25f;
            R::MaterialRecord material;
            material.passKind = c.technique;
            material.projectorTexture = TextureSourceOf(flat, 1, 1, 1, vk::PixelB8G8R8A8);
            material.lightCount = 1;
            material.specularLevel = c.specularRow;
            material.specularColour = 0xFFFFFFFFu;
            builder.Triangles(quad, {0, 1, 2, 2, 1, 3}, {material}, SceneFrameBuilder::List::Opaque)
                .PerPixelTriangles(tangent, {0, 1, 2, 2, 1, 3}, &lights);
            builder.LastItem().cullMode = 0;
            builder.LastItem().firstProjectionInput = R::NoScenePosition;
            builder.LastItem().tangentFirstProjectionInput = R::NoScenePosition;
            builder.LastItem().normalizeTangentBasis = 1;
            // The camera straight above the quad: the half vector stays on the normal.
            builder.LastItem().cameraPosition[2] = 1000.0f;
            scene = builder.Take();
        };
        CaptureFrame({}, nullptr, fill);
        EXPECT_TRUE(Near(Shot(extent_.width / 2, extent_.height / 2), c.expected));
        TestImage(extent_.width, extent_.height, shotPixels).Write(std::string("vulkan-scene-per-pixel-") + c.name);
    }
}

// The player shadow trails by one frame: a caster over the left half of an identity projection leaves
// the first frame's receiver whole and darkens the left half of the next one.
TEST_F(VulkanFrameGpuTest, PlayerShadowDarkensReceiversFromTheSecondFrame) {
    namespace R = Engine::Render;
    const auto fill = [](R::SceneFrame& scene) {
        SceneFrameBuilder builder(scene.width, scene.height);
        const std::uint32_t red = 0xFF0000FFu;
        R::MaterialRecord receiver;
        receiver.playerShadowReceiver = 1;
        builder.Triangles({SceneFrameBuilder::Vertex(-1, -1, 0.5f, red), SceneFrameBuilder::Vertex(1, -1, 0.5f, red),
                           SceneFrameBuilder::Vertex(-1, 1, 0.5f, red), SceneFrameBuilder::Vertex(1, 1, 0.5f, red)},
                          {0, 1, 2, 2, 1, 3}, {receiver}, SceneFrameBuilder::List::Opaque);
        builder.LastItem().cullMode = 0;
        builder.LastItem().firstProjectionInput = R::NoScenePosition;
        R::SceneFrame frame = builder.Take();
        // The caster: the left half at depth 0.25, drawn only into the shadow map.
        const auto base = static_cast<std::uint32_t>(frame.vertices.size());
        for (const auto& [x, y] : {std::pair{-1.0f, -1.0f}, {0.0f, -1.0f}, {-1.0f, 1.0f}, {0.0f, 1.0f}})
            frame.vertices.push_back(SceneFrameBuilder::Vertex(x, y, 0.25f));
        R::ShadowCasterDraw caster;
        caster.firstIndex = static_cast<std::uint32_t>(frame.indices.size());
        caster.indexCount = 6;
        caster.materialCount = 1;
        caster.cullMode = 0;
        for (const std::uint32_t index : {0u, 1u, 2u, 2u, 1u, 3u})
            frame.indices.push_back(base + index);
        frame.shadowCasters.push_back(caster);
        frame.playerShadowSize = 512;
        frame.playerShadowKey = 7;
        frame.playerShadow.projectionCount = 1;
        frame.playerShadow.casters[0] = {0};
        R::PlayerShadowProjection& projection = frame.playerShadow.projections[0];
        for (int i = 0; i < 4; ++i)
            projection.view[i][i] = projection.projection[i][i] = 1.0f;
        projection.nearPlane = 10.0f; // fade from 10 to 20: none at w = 1
        projection.farPlane = 20.0f;
        projection.fade = 0.0f;
        scene = std::move(frame);
    };
    CaptureFrame({}, nullptr, fill);
    EXPECT_TRUE(Near(Shot(extent_.width / 4, extent_.height / 2), 0xFFFF0000u)) << "no stored shadow yet";
    EXPECT_TRUE(Near(Shot(3 * extent_.width / 4, extent_.height / 2), 0xFFFF0000u));
    TestImage(extent_.width, extent_.height, shotPixels).Write("vulkan-scene-shadow-first-frame");
    CaptureFrame({}, nullptr, fill);
    EXPECT_TRUE(Near(Shot(extent_.width / 4, extent_.height / 2), 0xFF000000u)) << "in the shadow";
    EXPECT_TRUE(Near(Shot(3 * extent_.width / 4, extent_.height / 2), 0xFFFF0000u));
    TestImage(extent_.width, extent_.height, shotPixels).Write("vulkan-scene-shadow-second-frame");
}

// A billboard in the games' colour order (0xAARRGGBB red) expanded on the GPU and drawn red over the
// middle half of the frame, clear around it; the expansion's corners follow centre, right and up.
TEST_F(VulkanFrameGpuTest, BillboardsAreExpandedAndDrawnInTheirColour) {
    namespace R = Engine::Render;
    const auto fill = [](R::SceneFrame& scene) {
        SceneFrameBuilder builder(scene.width, scene.height);
        R::BillboardQuad quad;
        quad.center[2] = 0.5f;
        quad.right[0] = 0.5f;
        quad.up[1] = 0.5f;
        quad.color = 0xFFFF0000u;
        R::BillboardQuad offscreen = quad;
        offscreen.center[0] = 5.0f;
        builder.Quads({offscreen, quad}, {{}}, SceneFrameBuilder::List::Opaque);
        builder.LastItem().cullMode = 0;
        builder.LastItem().firstProjectionInput = R::NoScenePosition;
        scene = builder.Take();
    };
    CaptureFrame({}, nullptr, fill);
    EXPECT_TRUE(Near(Shot(extent_.width / 2, extent_.height / 2), 0xFFFF0000u));
    EXPECT_TRUE(Near(Shot(extent_.width / 4 + 2, extent_.height / 4 + 2), 0xFFFF0000u));
    EXPECT_TRUE(Near(Shot(2, 2), 0x00000000u));
    EXPECT_TRUE(Near(Shot(extent_.width - 3, extent_.height / 2), 0x00000000u));
    TestImage(extent_.width, extent_.height, shotPixels).Write("vulkan-scene-billboard");
}

// The transparent pass over an opaque quad: one blend mode per factor code (rows 1, 5, 11, 13 and 14
// use all nine), colour and alpha alike, against the same blend computed here.
TEST_F(VulkanFrameGpuTest, TransparentBlendModesMatchTheirFactors) {
    namespace R = Engine::Render;
    const float destination[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    const float source[4] = {0.8f, 0.6f, 0.2f, 0.4f};
    const auto pack = [](const float (&c)[4]) {
        std::uint32_t packed = 0;
        for (int i = 0; i < 4; ++i)
            packed |= static_cast<std::uint32_t>(c[i] * 255.0f + 0.5f) << (8 * i);
        return packed;
    };
    const auto factor = [&](std::uint32_t code, int channel) {
        const float sa = source[3], da = destination[3], sc = source[channel], dc = destination[channel];
        const float values[9] = {0, 1, sa, 1 - sa, da, 1 - da, sc, 1 - sc, dc};
        return values[code];
    };
    for (const std::uint32_t mode : {1u, 5u, 11u, 13u, 14u}) {
        SCOPED_TRACE(mode);
        const auto fill = [&](R::SceneFrame& scene) {
            SceneFrameBuilder builder(scene.width, scene.height);
            const auto quad = [](std::uint32_t colour, float z) {
                return std::vector<R::SceneVertex>{
                    SceneFrameBuilder::Vertex(-1, -1, z, colour), SceneFrameBuilder::Vertex(1, -1, z, colour),
                    SceneFrameBuilder::Vertex(-1, 1, z, colour), SceneFrameBuilder::Vertex(1, 1, z, colour)};
            };
            R::MaterialRecord below;
            R::MaterialRecord above;
            above.blendIndex = mode;
            above.passClass = 1;
            builder.Triangles(quad(pack(destination), 0.5f), {0, 1, 2, 2, 1, 3}, {below}, SceneFrameBuilder::List::Opaque);
            builder.LastItem().cullMode = 0;
            builder.Triangles(quad(pack(source), 0.25f), {0, 1, 2, 2, 1, 3}, {above}, SceneFrameBuilder::List::Items);
            builder.LastItem().cullMode = 0;
            scene = builder.Take();
        };
        CaptureFrame({}, nullptr, fill);
        const auto row = vk::TransparentPass::BlendTable[mode];
        std::uint32_t expected = 0;
        const int shifts[4] = {16, 8, 0, 24}; // red, green, blue, alpha in 0xAARRGGBB
        for (int c = 0; c < 4; ++c) {
            const float value = source[c] * factor(row.source, c) + destination[c] * factor(row.destination, c);
            expected |= static_cast<std::uint32_t>(std::min(value, 1.0f) * 255.0f + 0.5f) << shifts[c];
        }
        EXPECT_TRUE(Near(Shot(extent_.width / 2, extent_.height / 2), expected));
        TestImage(extent_.width, extent_.height, shotPixels).Write("vulkan-scene-blend-" + std::to_string(mode));
    }
}

// UI quads from B8G8R8A8, R8G8 signed, BC1 and BC3 (with 9 levels made on the GPU) textures, and one
// dynamic texture drawn twice: the vertex colour's red, green and blue lose their lowest bit.
TEST_F(VulkanFrameGpuTest, UiQuadsOfEveryTextureKindReachTheComposedImage) {
    const std::vector<std::uint8_t> red = {0, 0, 255, 255};
    const std::vector<std::uint8_t> signedPair = {127, 127};
    const std::vector<std::uint8_t> bc1 = {0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0}; // solid green
    std::vector<std::uint8_t> bc3;
    for (int block = 0; block < 64 * 64; ++block) // 256 x 256, solid blue
        bc3.insert(bc3.end(), {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0});
    std::vector<std::uint8_t> dynamicBytes = {255, 255, 255, 255};

    std::vector<UiQuad> quads = {
        {TextureSourceOf(red, 1, 1, 1, vk::PixelB8G8R8A8), 0.0f, 0.0f, 0.25f, 0.5f},
        {TextureSourceOf(signedPair, 1, 1, 1, vk::PixelR8G8Signed), 0.25f, 0.0f, 0.5f, 0.5f},
        {TextureSourceOf(bc3, 256, 256, 9, vk::PixelBC3, true), 0.75f, 0.0f, 1.0f, 0.5f},
        {{}, 0.0f, 0.5f, 0.25f, 1.0f, 0xFF808080u},
    };
    const bool bc = vk::Context().bcTextures;
    if (bc)
        quads.push_back({TextureSourceOf(bc1, 4, 4, 1, vk::PixelBC1), 0.5f, 0.0f, 0.75f, 0.5f});
    vk::TextureSource dynamic = TextureSourceOf(dynamicBytes, 1, 1, 1, vk::PixelB8G8R8A8);
    dynamic.unversioned = true;
    quads.push_back({dynamic, 0.5f, 0.5f, 0.75f, 1.0f, 0xFFFFFF00u});
    quads.push_back({dynamic, 0.75f, 0.5f, 1.0f, 1.0f, 0xFF00FFFFu});
    if (!bc) // the BC quads need the adapter's BC support
        quads.erase(quads.begin() + 2);

    CaptureFrame(UiFiller(quads));
    TestImage(extent_.width, extent_.height, shotPixels).Write("vulkan-frame-ui-quads");
    const std::uint32_t w = extent_.width;
    const std::uint32_t h = extent_.height;
    EXPECT_TRUE(Near(Shot(w / 8, h / 4), 0xFFFE0000u));
    EXPECT_TRUE(Near(Shot(3 * w / 8, h / 4), 0xFFFEFE00u));
    if (bc) {
        EXPECT_TRUE(Near(Shot(5 * w / 8, h / 4), 0xFF00FE00u));
        EXPECT_TRUE(Near(Shot(7 * w / 8, h / 4), 0xFF0000FEu));
    }
    EXPECT_TRUE(Near(Shot(w / 8, 3 * h / 4), 0xFF808080u));
    EXPECT_TRUE(Near(Shot(3 * w / 8, 3 * h / 4), 0xFF000000u)) << "cleared to opaque black";
    EXPECT_TRUE(Near(Shot(5 * w / 8, 3 * h / 4), 0xFFFEFE00u));
    EXPECT_TRUE(Near(Shot(7 * w / 8, 3 * h / 4), 0xFF00FEFEu));
    EXPECT_EQ(shot.pitch, std::uint64_t{w} * 4);
    // The capture is the composed image of its frame slot, pixel for pixel.
    ASSERT_EQ(vk::Context().deviceTable.vkDeviceWaitIdle(vk::Context().device), VK_SUCCESS);
    EXPECT_EQ(ReadColorTarget(vk::Display::Current().records[0].composed,
                              vk::UnormCounterpart(vk::CurrentPresentation().surfaceFormat.format)),
              shotPixels);
    EXPECT_EQ(shot.pixelFormat,
              vk::CurrentPresentation().surfaceFormat.format == VK_FORMAT_B8G8R8A8_UNORM ||
                      vk::CurrentPresentation().surfaceFormat.format == VK_FORMAT_B8G8R8A8_SRGB
                  ? 0u
                  : 1u);
}

// A square picture in the 4:3 window: fitted to the height, black bars left and right.
TEST_F(VulkanFrameGpuTest, MovieIsLetterboxedOverBlack) {
    const TestMovieFrame movie =
        MakeMovieFrame(16, 16, 7, [](std::uint32_t, std::uint32_t) { return 0xFFC86432u; });
    CaptureFrame({}, &movie.frame);
    TestImage(extent_.width, extent_.height, shotPixels).Write("vulkan-frame-movie");
    const std::uint32_t side = extent_.height;
    const std::uint32_t left = (extent_.width - side) / 2;
    EXPECT_TRUE(Near(Shot(left / 2, side / 2), 0xFF000000u));
    EXPECT_TRUE(Near(Shot(left + side / 2, side / 2), 0xFFC86432u));
    EXPECT_TRUE(Near(Shot(left + side + left / 2, side / 2), 0xFF000000u));
    EXPECT_TRUE(Near(Shot(left + 1, 1), 0xFFC86432u));
    EXPECT_TRUE(Near(Shot(left - 2, 1), 0xFF000000u));
}

// A movie picture of every level across the 256-pixel-wide window: red x, green 255 - x, blue (x + y)
// mod 256, opaque.
std::vector<std::uint8_t> LevelPicture(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> pixels(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &pixels[(std::size_t{y} * w + x) * 4];
            p[0] = static_cast<std::uint8_t>((x + y) & 0xFF); // blue
            p[1] = static_cast<std::uint8_t>(255 - x);        // green
            p[2] = static_cast<std::uint8_t>(x);              // red
            p[3] = 255;
        }
    return pixels;
}

// The level picture's pixel at (x, y) after `level` maps each channel, as 0xFFRRGGBB.
template <typename Level>
std::uint32_t ExpectedLevels(std::uint32_t x, std::uint32_t y, Level level) {
    return 0xFF000000u | level(x) << 16 | level(255 - x) << 8 | level((x + y) & 0xFF);
}

// Three frames of the movie picture, then the window's pixels as the X server holds them.
std::optional<TestImage> ShownInWindow(const Engine::Movies::MovieFrame& movie, const char* name) {
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_TRUE(vk::RenderFrame(true, &movie, {}, {}));
    EXPECT_EQ(vk::Context().deviceTable.vkDeviceWaitIdle(vk::Context().device), VK_SUCCESS);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string error;
    std::optional<TestImage> image = ReadX11Window(Engine::Platform::MainWindow(), error);
    EXPECT_TRUE(image) << error;
    if (image)
        image->Write(name);
    return image;
}

bool SrgbSwapchain() {
    const VkFormat format = vk::CurrentPresentation().surfaceFormat.format;
    return format == VK_FORMAT_B8G8R8A8_SRGB || format == VK_FORMAT_R8G8B8A8_SRGB;
}

// The display pass: a movie picture of every level across the window, shown through the identity ramp
// (bit-exact) and through an inverting one.
TEST_F(VulkanFrameGpuTest, CalibrationRampReachesTheWindow) {
    const std::uint32_t w = extent_.width;
    const std::uint32_t h = extent_.height;
    ASSERT_EQ(w, 256u) << "one column per level";
    std::vector<std::uint8_t> pixels = LevelPicture(w, h);
    const Engine::Movies::MovieFrame movie{pixels.data(), w, h, 1, 1.0f};
    if (SrgbSwapchain())
        GTEST_SKIP() << "the window's swapchain format is sRGB: the exact check needs a UNORM one";

    const std::optional<TestImage> identity = ShownInWindow(movie, "vulkan-frame-identity-ramp");
    ASSERT_TRUE(identity);
    int mismatches = 0;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            mismatches +=
                (identity->At(x, y) | 0xFF000000u) != ExpectedLevels(x, y, [](std::uint32_t v) { return v; });
    EXPECT_EQ(mismatches, 0);

    std::array<std::uint16_t, 256> inverted{};
    for (std::uint32_t i = 0; i < 256; ++i)
        inverted[i] = static_cast<std::uint16_t>((255 - i) * 257);
    Engine::Render::StoreGammaRamp(inverted);
    const std::optional<TestImage> inverse = ShownInWindow(movie, "vulkan-frame-inverted-ramp");
    ASSERT_TRUE(inverse);
    mismatches = 0;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            mismatches += (inverse->At(x, y) | 0xFF000000u) !=
                          ExpectedLevels(x, y, [](std::uint32_t v) { return 255 - v; });
    EXPECT_EQ(mismatches, 0);
}

// With the identity ramp the display pass copies the composed image; a swapchain whose images take no
// transfer writes makes it draw through the ramp instead. Both windows hold the same picture, every
// level of the movie in every channel unchanged.
TEST_F(VulkanFrameGpuTest, TheIdentityRampsCopyShowsWhatTheCalibratedDrawShows) {
    const std::uint32_t w = extent_.width;
    const std::uint32_t h = extent_.height;
    ASSERT_EQ(w, 256u) << "one column per level";
    if (SrgbSwapchain())
        GTEST_SKIP() << "the window's swapchain format is sRGB: the display pass always draws";
    if (!(vk::CurrentPresentation().imageUsage & VK_IMAGE_USAGE_TRANSFER_DST_BIT))
        GTEST_SKIP() << "the surface offers no transfer writes: the display pass always draws";
    std::vector<std::uint8_t> pixels = LevelPicture(w, h);
    const Engine::Movies::MovieFrame movie{pixels.data(), w, h, 1, 1.0f};
    ASSERT_TRUE(vk::Display::CopiesToSwapchain(Engine::Render::CurrentGammaRamp(),
                                               vk::CurrentPresentation().surfaceFormat.format,
                                               vk::CurrentPresentation().imageUsage));
    const std::optional<TestImage> copied = ShownInWindow(movie, "vulkan-frame-display-copy");
    ASSERT_TRUE(copied);

    DestroyTestSwapchain();
    ASSERT_TRUE(BuildTestSwapchain(extent_, true, VK_PRESENT_MODE_FIFO_KHR, false));
    ASSERT_FALSE(vk::Display::CopiesToSwapchain(Engine::Render::CurrentGammaRamp(),
                                                vk::CurrentPresentation().surfaceFormat.format,
                                                vk::CurrentPresentation().imageUsage));
    const std::optional<TestImage> drawn = ShownInWindow(movie, "vulkan-frame-display-draw");
    ASSERT_TRUE(drawn);

    int differ = 0;
    int wrong = 0;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            differ += copied->At(x, y) != drawn->At(x, y);
            wrong += (copied->At(x, y) | 0xFF000000u) != ExpectedLevels(x, y, [](std::uint32_t v) { return v; });
        }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(wrong, 0);
}

} // namespace
