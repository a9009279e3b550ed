// Debug drawing on lavapipe with the validation layer watching, read back through the F12 capture: the
// debug lines against the scene depth (hidden behind a surface, drawn in front of it, never hiding other
// debug geometry), lines alone, and the Dear ImGui debug UI (a window with a filled rectangle and text at
// known pixels) drawn by the engine's renderer, also after a format rebuild that re-initialises it while
// the context and its windows survive. Pictures go to test-images/vulkan-debug-*.png.
#include "render/SceneFrame.h"
#include "render/Screenshot.h"
#include "render/vulkan/ColorTarget.h"
#include "render/vulkan/DebugPass.h"
#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/Frame.h"
#include "render/vulkan/ImGuiVulkan.h"
#include "render/vulkan/PassPipelines.h"
#include "render/vulkan/Presentation.h"

#include "core/Log.h"
#include "core/Window.h"
#include "debug/DebugGeometry.h"
#include "support/DebugGeometryLists.h"
#include "support/GpuEnvironment.h"
#include "support/ImGuiTestContext.h"
#include "support/SceneFrameBuilder.h"
#include "support/ScreenshotCatcher.h"
#include "support/TempFolder.h"
#include "support/TestImage.h"
#include "support/TestSwapchain.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

using namespace Karnwick::Testing;
namespace vk = Engine::Render::Vulkan;
namespace R = Engine::Render;

constexpr float DebugFieldOfView = 1.5707964f;
constexpr std::uint32_t SurfaceColour = 0xFF0000FFu; // the scene's vertex colour (red in the low byte)

class DebugDrawGpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        KARNWICK_REQUIRE_GPU();
        const vk::WindowState window = vk::ReadWindowState(Engine::Platform::MainWindow());
        extent_ = {window.width, window.height};
        ASSERT_TRUE(BuildTestSwapchain(extent_));
        Engine::Debug::DebugGeometry& camera = Engine::Debug::CurrentDebugGeometry();
        savedCamera_ = camera.camera;
        savedFieldOfView_ = camera.fieldOfView;
        camera.camera = IdentityViewCamera();
        camera.fieldOfView = DebugFieldOfView;
    }
    void TearDown() override {
        if (!GpuEnvironment::Active())
            return;
        vk::Context().deviceTable.vkDeviceWaitIdle(vk::Context().device);
        vk::ShutdownImGuiVulkan();
        DestroyTestSwapchain();
        R::ScreenshotRequested() = false;
        Engine::Debug::CurrentDebugGeometry().camera = savedCamera_;
        Engine::Debug::CurrentDebugGeometry().fieldOfView = savedFieldOfView_;
    }

    // Draws the frame with an F12 capture, waits for the GPU and has the capture delivered.
    void CaptureFrame(const R::SceneFrameBuilder& scene) {
        catcher_.Reset();
        R::ScreenshotRequested() = true;
        ASSERT_TRUE(vk::RenderFrame(true, nullptr, {}, scene));
        ASSERT_EQ(vk::Context().deviceTable.vkDeviceWaitIdle(vk::Context().device), VK_SUCCESS);
        ASSERT_TRUE(vk::RenderFrame(true, nullptr, {}, scene)); // polls the fence and delivers
        ASSERT_EQ(catcher_.Count(), 1);
        ASSERT_EQ(catcher_.Pixels().size(), std::size_t{extent_.width} * extent_.height);
    }
    void WritePicture(const char* name) const {
        TestImage(extent_.width, extent_.height, catcher_.Pixels())
            .Write(std::string("vulkan-debug-") + name);
    }
    R::DebugVertex At(float x, float y, float depth, std::uint32_t colour) const {
        return VertexAtPixel(x, y, depth, colour, DebugFieldOfView, extent_.width, extent_.height);
    }
    // A scene of one opaque surface over the whole target at depth 0.5, with the debug lists.
    static R::SceneFrameBuilder SurfaceWith(DebugLists lists) {
        return [lists](R::SceneFrame& scene) {
            SceneFrameBuilder builder(scene.width, scene.height);
            const std::vector<R::SceneVertex> quad = {SceneFrameBuilder::Vertex(-1, -1, 0.5f, SurfaceColour),
                                                      SceneFrameBuilder::Vertex(1, -1, 0.5f, SurfaceColour),
                                                      SceneFrameBuilder::Vertex(-1, 1, 0.5f, SurfaceColour),
                                                      SceneFrameBuilder::Vertex(1, 1, 0.5f, SurfaceColour)};
            builder.Triangles(quad, {0, 1, 2, 2, 1, 3}, {{}}, SceneFrameBuilder::List::Opaque);
            builder.LastItem().cullMode = 0;
            builder.LastItem().firstProjectionInput = R::NoScenePosition;
            scene = builder.Take();
            lists.Into(scene);
        };
    }

    VkExtent2D extent_{};
    ScreenshotCatcher catcher_;
    Engine::Math::Matrix4 savedCamera_;
    float savedFieldOfView_ = 0.0f;
};

// View depth 1 lies behind the surface (depth 0.95 against 0.5), 0.08 and 0.09 in front of it. The
// vertical magenta line, farther than the yellow one it crosses, still shows at the crossing: the debug
// lines test the scene depth but write none.
TEST_F(DebugDrawGpuTest, LinesBehindTheSurfaceAreHiddenInFrontDrawnAndOverOtherDebugLines) {
    DebugUiBuilderScope shown(ShowDebugUiWithoutWindows);
    const float w = static_cast<float>(extent_.width);
    const float h = static_cast<float>(extent_.height);
    const float behindRow = std::floor(h / 4);
    const float frontRow = std::floor(h / 2);
    const float crossRow = std::floor(3 * h / 4);
    const float crossColumn = std::floor(w / 2);
    DebugLists lists;
    lists.Line(At(2, behindRow, 1.0f, 0xFF00FF00u), At(w - 3, behindRow, 1.0f, 0xFF00FF00u))
        .Line(At(2, frontRow, 0.08f, 0xFF0000FFu), At(w - 3, frontRow, 0.08f, 0xFF0000FFu))
        .Line(At(2, crossRow, 0.08f, 0xFFFFFF00u), At(w - 3, crossRow, 0.08f, 0xFFFFFF00u))
        .Line(At(crossColumn, 2, 0.09f, 0xFFFF00FFu), At(crossColumn, h - 3, 0.09f, 0xFFFF00FFu));
    CaptureFrame(SurfaceWith(lists));
    WritePicture("depth");
    const std::uint32_t surface = catcher_.At(4, 1);
    EXPECT_NE(surface, 0xFF000000u) << "the surface was drawn";
    const std::uint32_t x = extent_.width / 4;
    EXPECT_EQ(catcher_.At(x, static_cast<std::uint32_t>(behindRow)), surface) << "behind the surface: hidden";
    EXPECT_EQ(catcher_.At(x, static_cast<std::uint32_t>(frontRow)), 0xFF0000FFu) << "in front: drawn in blue";
    EXPECT_EQ(catcher_.At(x, static_cast<std::uint32_t>(crossRow)), 0xFFFFFF00u);
    EXPECT_EQ(catcher_.At(static_cast<std::uint32_t>(crossColumn), static_cast<std::uint32_t>(crossRow)),
              0xFFFF00FFu)
        << "the farther line drawn over the nearer one";
    EXPECT_EQ(catcher_.At(static_cast<std::uint32_t>(crossColumn), extent_.height / 8), 0xFFFF00FFu);
}

// Lines alone (no triangle list) and a half-transparent triangle blended over the surface.
TEST_F(DebugDrawGpuTest, LinesAloneAndBlendedTriangles) {
    DebugUiBuilderScope shown(ShowDebugUiWithoutWindows);
    const float w = static_cast<float>(extent_.width);
    const float h = static_cast<float>(extent_.height);
    DebugLists lines;
    lines.Line(At(2, h / 2, 0.08f, 0xFF00FFFFu), At(w - 3, h / 2, 0.08f, 0xFF00FFFFu));
    CaptureFrame(SurfaceWith(lines));
    WritePicture("lines-only");
    EXPECT_EQ(catcher_.At(extent_.width / 3, extent_.height / 2), 0xFF00FFFFu);
    EXPECT_EQ(vk::DebugPass::Current().slots[0].triangleVertexCount +
                  vk::DebugPass::Current().slots[1].triangleVertexCount,
              0u);

    DebugLists triangle;
    triangle.Triangle(At(-10, -10, 0.08f, 0x80FFFFFFu), At(w * 3, -10, 0.08f, 0x80FFFFFFu),
                      At(-10, h * 3, 0.08f, 0x80FFFFFFu));
    CaptureFrame(SurfaceWith(triangle));
    WritePicture("blended-triangle");
    // Half of white over the red surface: red stays full, green and blue reach half.
    const std::uint32_t blended = catcher_.At(2, 2);
    EXPECT_EQ(blended >> 16 & 0xFF, 0xFFu);
    EXPECT_NEAR(static_cast<int>(blended >> 8 & 0xFF), 128, 2);
    EXPECT_NEAR(static_cast<int>(blended & 0xFF), 128, 2);
}

// The known window read back: its black background, the green rectangle, and lit text pixels inside the
// text's box; after a rebuild for another format (renderer shut down and initialised again), the same.
TEST_F(DebugDrawGpuTest, ImGuiWindowIsDrawnAtKnownPixelsAndSurvivesAFormatRebuild) {
    ImGuiTestContext imgui(static_cast<float>(extent_.width), static_cast<float>(extent_.height));
    const VkFormat format = vk::CurrentPresentation().surfaceFormat.format;
    ASSERT_TRUE(vk::InitImGuiVulkan(vk::UnormCounterpart(format), 2));
    DebugUiBuilderScope shown(ShowKnownWindow);
    const auto check = [this](const char* picture) {
        CaptureFrame({});
        WritePicture(picture);
        const auto left = static_cast<std::uint32_t>(KnownRectangleLeft);
        const auto top = static_cast<std::uint32_t>(KnownRectangleTop);
        EXPECT_EQ(catcher_.At(left + 2, top + 2), KnownRectangleColour);
        EXPECT_EQ(catcher_.At(static_cast<std::uint32_t>(KnownRectangleRight) - 2,
                              static_cast<std::uint32_t>(KnownRectangleBottom) - 2),
                  KnownRectangleColour);
        EXPECT_EQ(catcher_.At(8, 50), KnownWindowBackground) << "the window's background";
        int lit = 0;
        for (std::uint32_t y = static_cast<std::uint32_t>(KnownTextY); y < KnownTextY + 13; ++y)
            for (std::uint32_t x = static_cast<std::uint32_t>(KnownTextX); x < KnownTextX + 28; ++x)
                lit += (catcher_.At(x, y) & 0xFF) > 0x80;
        EXPECT_GT(lit, 20) << "the text's glyphs";
        EXPECT_EQ(catcher_.At(extent_.width - 2, extent_.height - 2), 0xFF000000u) << "outside the window";
    };
    check("imgui-window");

    ImGuiWindow* window = ImGui::FindWindowByName(KnownWindowName);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(vk::Context().deviceTable.vkDeviceWaitIdle(vk::Context().device), VK_SUCCESS);
    const VkFormat other =
        format == VK_FORMAT_R8G8B8A8_UNORM ? VK_FORMAT_B8G8R8A8_UNORM : VK_FORMAT_R8G8B8A8_UNORM;
    ASSERT_TRUE(vk::CreatePassPipelines(other));
    EXPECT_TRUE(vk::ImGuiVulkanReady());
    EXPECT_EQ(vk::ImGuiVulkanInitRecord().colorFormat, vk::UnormCounterpart(other));
    ASSERT_TRUE(vk::CreatePassPipelines(format));
    EXPECT_TRUE(vk::ImGuiVulkanReady());
    EXPECT_EQ(ImGui::GetCurrentContext(), imgui.Context());
    EXPECT_EQ(ImGui::FindWindowByName(KnownWindowName), window);
    check("imgui-window-rebuilt");
    vk::ShutdownImGuiVulkan();
}

VkResult VKAPI_CALL RefusePipelines(VkDevice, VkPipelineCache, std::uint32_t,
                                    const VkGraphicsPipelineCreateInfo*, const VkAllocationCallbacks*,
                                    VkPipeline*) {
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}

// A Vulkan failure inside the renderer (its pipeline refused) leaves as the exception the front end
// answers by falling back, with its line; the context and its window stay, and the renderer comes up
// again once the device creates pipelines.
TEST_F(DebugDrawGpuTest, AFailureInsideTheImGuiRendererIsThrownWithItsLine) {
    ImGuiTestContext imgui(static_cast<float>(extent_.width), static_cast<float>(extent_.height));
    const VkFormat unorm = vk::UnormCounterpart(vk::CurrentPresentation().surfaceFormat.format);
    ASSERT_TRUE(vk::InitImGuiVulkan(unorm, 2));
    ASSERT_TRUE(BuildKnownWindowFrame());
    vk::ShutdownImGuiVulkan();
    ImGuiWindow* window = ImGui::FindWindowByName(KnownWindowName);
    ASSERT_NE(window, nullptr);

    vk::DeviceTable& table = vk::Context().deviceTable;
    const PFN_vkCreateGraphicsPipelines create = table.vkCreateGraphicsPipelines;
    table.vkCreateGraphicsPipelines = RefusePipelines;
    std::string thrown;
    std::string log;
    {
        TempFolder folder;
        EXPECT_TRUE(Engine::Log::Open());
        try {
            vk::InitImGuiVulkan(unorm, 2);
        } catch (const std::runtime_error& error) {
            thrown = error.what();
        }
        table.vkCreateGraphicsPipelines = create;
        Engine::Log::Close();
        log = ReadLog();
    }
    EXPECT_EQ(thrown, "ImGui Vulkan operation failed");
    EXPECT_NE(log.find("[error] Vulkan: ImGui Vulkan backend failed (-2)"), std::string::npos) << log;
    vk::ShutdownImGuiVulkan();
    EXPECT_EQ(ImGui::GetIO().BackendRendererUserData, nullptr);
    EXPECT_EQ(ImGui::FindWindowByName(KnownWindowName), window);

    ASSERT_TRUE(vk::InitImGuiVulkan(unorm, 2));
    DebugUiBuilderScope shown(ShowKnownWindow);
    CaptureFrame({});
    EXPECT_EQ(catcher_.At(static_cast<std::uint32_t>(KnownRectangleLeft) + 2,
                          static_cast<std::uint32_t>(KnownRectangleTop) + 2),
              KnownRectangleColour);
    vk::ShutdownImGuiVulkan();
}

} // namespace
