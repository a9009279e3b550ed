// Scene frames built from small worlds by the scene build, drawn on lavapipe under Xvfb with the
// validation layer watching and read back through the F12 capture; every picture is kept in
// test-images for a person.
#include "core/Window.h"
#include "render/ObjectVisual.h"
#include "render/Screenshot.h"
#include "render/SceneBuild.h"
#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/Frame.h"
#include "render/vulkan/GeometryCache.h"
#include "render/vulkan/Presentation.h"
#include "support/FogVolumeKit.h"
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

constexpr std::uint32_t TwoSided = SceneKit::DefaultVisualFlags | 0x800u;

TEST_F(SceneBuildGpuTest, AConstantColourMaterialShowsItsColour) {
    SceneKit kit(1);
    kit.Quad({0, -5, 0}, &kit.NewMaterial(0xFF20C040u, 0, SceneKit::ConstantColour), TwoSided);
    EXPECT_TRUE(Close(DrawCentre(kit, "constant-colour"), 0xFF20C040u));
}

TEST_F(SceneBuildGpuTest, ARedMaterialAndARedVertexColourShowRed) {
    {
        SceneKit kit(1);
        kit.Quad({0, -5, 0}, &kit.NewMaterial(0xFFFF0000u, 0, SceneKit::ConstantColour), TwoSided);
        EXPECT_TRUE(Close(DrawCentre(kit, "red-material"), 0xFFFF0000u));
    }
    {
        SceneKit kit(1);
        vur::ziz::GameObject& quad = kit.LegacyQuad({0, -5, 0}, {4, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u});
        quad.visual->visualFlags = TwoSided;
        EXPECT_TRUE(Close(DrawCentre(kit, "red-vertex-colour"), 0xFFFF0000u));
    }
}

TEST_F(SceneBuildGpuTest, TwoSortedBlendedQuadsShowTheNearOneOnTop) {
    SceneKit kit(1);
    // Listed near first: the sorted draw puts the far one first.
    // Side by side (screen right is -x), overlapping in the middle of the screen.
    kit.Blended(kit.Quad({0.6f, -4, 0}, &kit.NewMaterial(0xFFFF0000u, 0, SceneKit::ConstantColour), TwoSided));
    kit.Blended(kit.Quad({-0.6f, -6, 0}, &kit.NewMaterial(0xFF0000FFu, 0, SceneKit::ConstantColour), TwoSided));
    EXPECT_TRUE(Close(DrawCentre(kit, "sorted-blended"), 0xFFFF0000u));
}

TEST_F(SceneBuildGpuTest, AnObjectBeyondTheFogEndShowsTheFogColour) {
    SceneKit kit(1);
    FogVolumeKit fog(kit.Render().Builder());
    fog.Volume({0, 0, 0}, 100, {0x0000FF00u, 1.0f, 2.0f, 1.0f});
    kit.Quad({0, -5, 0}, &kit.NewMaterial(0xFFFFFFFFu, 0, SceneKit::ConstantColour), TwoSided);
    EXPECT_TRUE(Close(DrawCentre(kit, "fog"), 0xFF00FF00u));
}

} // namespace

namespace {

TEST_F(SceneBuildGpuTest, AnUnlitVertexColourMaterialShowsTheNeutralColour) {
    SceneKit kit(1);
    kit.Quad({0, -5, 0}, &kit.NewMaterial(0xFFFFFFFFu), TwoSided);
    EXPECT_TRUE(Close(DrawCentre(kit, "vertex-colour"), 0xFF808080u));
}

} // namespace
