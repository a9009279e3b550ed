// Scene frames built from small worlds by the scene build, drawn on lavapipe under Xvfb with the
// validation layer watching and read back through the F12 capture; every picture is kept in
// test-images for a person.
#include "core/Window.h"
#include "render/ObjectVisual.h"
#include "render/Material.h"
#include "render/Screenshot.h"
#include "render/SceneBuild.h"
#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/Frame.h"
#include "render/vulkan/GeometryCache.h"
#include "render/vulkan/Presentation.h"
#include "fx/Particles.h"
#include "fx/particles/ParticlePool.h"
#include "fx/particles/Runtime.h"
#include "resources/textures/TextureStore.h"
#include "support/FogVolumeKit.h"
#include "support/ParticleKit.h"
#include "support/GpuEnvironment.h"
#include "support/SceneKit.h"
#include "support/TestImage.h"
#include "support/TestSwapchain.h"
#include "support/UiFrameBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;

namespace {

std::vector<std::uint32_t> scenePixels; // 0xAARRGGBB
void KeepScene(const Engine::Render::ScreenshotImage& image) {
    scenePixels.assign(static_cast<std::size_t>(image.width) * image.height, 0);
    const auto* bytes = static_cast<const std::uint8_t*>(image.pixels);
    for (std::size_t i = 0; i < scenePixels.size(); ++i) {
        const std::uint8_t* p = bytes + (i / image.width) * image.pitch + (i % image.width) * 4;
        const bool bgra = image.pixelFormat == 0;
        const std::uint32_t red = bgra ? p[2] : p[0];
        const std::uint32_t blue = bgra ? p[0] : p[2];
        scenePixels[i] = 0xFF000000u | red << 16 | std::uint32_t{p[1]} << 8 | blue;
    }
}

// Each colour channel within the tolerance an F12 JPEG keeps.
::testing::AssertionResult Close(std::uint32_t actual, std::uint32_t expected) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > 24)
            return ::testing::AssertionFailure() << std::hex << actual << " is not close to " << expected;
    }
    return ::testing::AssertionSuccess();
}

class SceneBuildGpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GpuEnvironment::Active())
            GTEST_SKIP() << "the GPU entry (KARNWICK_GPU_TESTS) runs this test";
        const vk::WindowState window = vk::ReadWindowState(Engine::Platform::MainWindow());
        extent_ = {window.width, window.height};
        ASSERT_TRUE(BuildTestSwapchain(extent_));
        previous_ = Engine::Render::SetScreenshotReceiver(KeepScene);
        scenePixels.clear();
    }
    void TearDown() override {
        if (!GpuEnvironment::Active())
            return;
        DestroyTestSwapchain();
        // The frames' meshes went into the backend's geometry cache: it is left empty, as it was found.
        vk::Scene::DestroyGeometry(vk::Context());
        Engine::Render::SetScreenshotReceiver(previous_);
        Engine::Render::ScreenshotRequested() = false;
    }

    // Draws the kit's world with an F12 capture and has the capture delivered; the centre pixel.
    std::uint32_t DrawCentre(SceneKit& kit, const std::string& name) {
        const Engine::Render::SceneFrameBuilder scene = [&kit](Engine::Render::SceneFrame& frame) {
            Engine::Render::BuildSceneFrame(&kit.World(), frame);
        };
        const Engine::Render::UIFrameBuilder ui;
        Engine::Render::ScreenshotRequested() = true;
        EXPECT_TRUE(vk::RenderFrame(true, nullptr, ui, scene));
        EXPECT_EQ(vk::Context().deviceTable.vkDeviceWaitIdle(vk::Context().device), VK_SUCCESS);
        EXPECT_TRUE(vk::RenderFrame(true, nullptr, ui, scene));
        if (scenePixels.size() != std::size_t{extent_.width} * extent_.height)
            return 0;
        TestImage(extent_.width, extent_.height, scenePixels).Write("scene-build-" + name);
        return scenePixels[(extent_.height / 2) * extent_.width + extent_.width / 2];
    }

    VkExtent2D extent_{};
    Engine::Render::ScreenshotReceiver previous_ = nullptr;
};


TEST_F(SceneBuildGpuTest, AConstantColourMaterialShowsItsColour) {
    SceneKit kit(1);
    kit.Quad({0, -5, 0}, &kit.NewMaterial(0xFF20C040u, 0, SceneKit::ConstantColour), SceneKit::TwoSidedVisualFlags);
    EXPECT_TRUE(Close(DrawCentre(kit, "constant-colour"), 0xFF20C040u));
}

TEST_F(SceneBuildGpuTest, ARedMaterialAndARedVertexColourShowRed) {
    {
        SceneKit kit(1);
        kit.Quad({0, -5, 0}, &kit.NewMaterial(0xFFFF0000u, 0, SceneKit::ConstantColour), SceneKit::TwoSidedVisualFlags);
        EXPECT_TRUE(Close(DrawCentre(kit, "red-material"), 0xFFFF0000u));
    }
    {
        SceneKit kit(1);
        vur::ziz::GameObject& quad = kit.LegacyQuad({0, -5, 0}, {4, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u});
        quad.visual->visualFlags = SceneKit::TwoSidedVisualFlags;
        EXPECT_TRUE(Close(DrawCentre(kit, "red-vertex-colour"), 0xFFFF0000u));
    }
}

TEST_F(SceneBuildGpuTest, TwoSortedBlendedQuadsShowTheNearOneOnTop) {
    SceneKit kit(1);
    // Listed near first: the sorted draw puts the far one first.
    // Side by side (screen right is -x), overlapping in the middle of the screen.
    kit.Blended(kit.Quad({0.6f, -4, 0}, &kit.NewMaterial(0xFFFF0000u, 0, SceneKit::ConstantColour), SceneKit::TwoSidedVisualFlags));
    kit.Blended(kit.Quad({-0.6f, -6, 0}, &kit.NewMaterial(0xFF0000FFu, 0, SceneKit::ConstantColour), SceneKit::TwoSidedVisualFlags));
    EXPECT_TRUE(Close(DrawCentre(kit, "sorted-blended"), 0xFFFF0000u));
}

TEST_F(SceneBuildGpuTest, AnObjectBeyondTheFogEndShowsTheFogColour) {
    SceneKit kit(1);
    FogVolumeKit fog(kit.Render().Builder());
    fog.Volume({0, 0, 0}, 100, {0x0000FF00u, 1.0f, 2.0f, 1.0f});
    kit.Quad({0, -5, 0}, &kit.NewMaterial(0xFFFFFFFFu, 0, SceneKit::ConstantColour), SceneKit::TwoSidedVisualFlags);
    EXPECT_TRUE(Close(DrawCentre(kit, "fog"), 0xFF00FF00u));
}

} // namespace

namespace {

TEST_F(SceneBuildGpuTest, AnUnlitVertexColourMaterialShowsTheNeutralColour) {
    SceneKit kit(1);
    kit.Quad({0, -5, 0}, &kit.NewMaterial(0xFFFFFFFFu), SceneKit::TwoSidedVisualFlags);
    EXPECT_TRUE(Close(DrawCentre(kit, "vertex-colour"), 0xFF808080u));
}

} // namespace

namespace {

// A 2 x 2 sprite sheet of red, green, blue and white (texels row by row from the top) on four particles
// in a row two units ahead with frame bytes 0 to 3, and a fifth below them of UV mode 2 with frame byte 3:
// at each particle's projected centre the picture shows the colour of its frame's middle texel (frames
// 0 and 1 take the sheet's lower row, 2 and 3 its upper row), and UV mode 2 shows frame 0 mirrored, so
// its middle is frame 0's colour whatever its frame byte.
TEST_F(SceneBuildGpuTest, ASpriteSheetShowsEachParticlesFrameAtItsCentre) {
    namespace P = Engine::FX::Particles;
    namespace tx = Engine::Resource::Textures;
    constexpr std::uint32_t Sheet = 0x7E5C0001;
    const std::uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    SceneKit kit(1);
    kit.Render().TextureRecord(Sheet);
    tx::Texture& texture = *tx::Find(Sheet);
    texture.width = texture.height = 2;
    texture.pixels.clear();
    for (const std::uint32_t c : texels) // B, G, R, A
        texture.pixels.insert(texture.pixels.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                                                     static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 24)});
    ParticlePoolScope pool;
    ParticleRecordsScope records;
    vur::ziz::GameObject& system = kit.Particles({0, -2, 0});
    auto* definition = static_cast<P::Definition*>(system.visual->graphicTree);
    definition->capacity = 8;
    definition->flagByte |= 0x80; // the visual walk records its emitter
    definition->gridColumns = definition->gridRows = 2;
    for (std::uint32_t& colour : definition->colours)
        colour = 0xFF808080u;
    Engine::Render::Material& material = kit.NewMaterial();
    material.layers.front().textureKey = Sheet;
    system.visual->materialTree = &material;
    system.visual->visualFlags |= 0x800u;
    system.state.drawn = system.state.active = 1; // recorded by the visual walk
    RunParticles(system, *definition);
    P::SlotRange& slots = P::GetRuntime(&system)->instances.front()->slots;
    ASSERT_TRUE(P::ParticlePool::AllocateRange(slots, 5, false, false));
    const float xs[5] = {-1.05f, -0.35f, 0.35f, 1.05f, 0.0f};
    for (int i = 0; i < 5; ++i) {
        P::Particle& p = *P::Emitter::SpawnParticle(slots);
        p.position = {xs[i], -2.0f, i == 4 ? -0.7f : 0.0f};
        p.drawSize = p.radius = 0.2f;
        p.spriteFrame = static_cast<std::uint8_t>(i == 4 ? 3 : i);
        p.variant = i == 4 ? 2 : 0;
    }
    DrawCentre(kit, "sprite-sheet");
    ASSERT_EQ(scenePixels.size(), std::size_t{extent_.width} * extent_.height);
    // Screen right is -x; at depth 2 a field of view of 90 degrees spans x from -2 to 2 across the width.
    const auto at = [&](float x, float z) {
        const float px = (-x / 2.0f + 1.0f) * 0.5f * static_cast<float>(extent_.width);
        const float aspect = static_cast<float>(extent_.width) / static_cast<float>(extent_.height);
        const float py = (-z * aspect / 2.0f + 1.0f) * 0.5f * static_cast<float>(extent_.height);
        return scenePixels[static_cast<std::size_t>(py) * extent_.width + static_cast<std::size_t>(px)];
    };
    const std::uint32_t expected[5] = {texels[2], texels[3], texels[0], texels[1], texels[2]};
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(Close(at(xs[i], i == 4 ? -0.7f : 0.0f), expected[i])) << "particle " << i;
}

} // namespace
