// The debug UI's cost on the Vulkan frame, on lavapipe under a private Xvfb at 1280x720: a frame that
// builds and draws Dear ImGui's demo window, padded to 5,000 vertices (the ImGui frame, the vertex and
// index upload, one draw per command with its scissor), against the same frame with the debug UI hidden.
#include "LavapipeBackend.h"
#include "TimeRatio.h"
#include "debug/DebugUi.h"
#include "render/vulkan/ColorTarget.h"
#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/Frame.h"
#include "render/vulkan/ImGuiVulkan.h"
#include "render/vulkan/Presentation.h"
#include "support/ImGuiTestContext.h"

#include <benchmark/benchmark.h>

#include <imgui.h>

#include <memory>

namespace {

namespace vk = Engine::Render::Vulkan;
using namespace Karnwick::Testing;

constexpr int DemoVertices = 5000;

// The backend with an ImGui context of the window's size and the renderer bound to it.
struct DebugUiBackend {
    Karnwick::Bench::LavapipeBackend backend;
    std::unique_ptr<ImGuiTestContext> imgui;
    bool up = false;

    DebugUiBackend() {
        if (!backend.up)
            return;
        imgui = std::make_unique<ImGuiTestContext>(1280.0f, 720.0f);
        up = vk::InitImGuiVulkan(vk::UnormCounterpart(vk::CurrentPresentation().surfaceFormat.format), 2);
    }
    ~DebugUiBackend() {
        if (backend.up)
            vk::Context().deviceTable.vkDeviceWaitIdle(vk::Context().device);
        vk::ShutdownImGuiVulkan();
    }
};

DebugUiBackend& TheBackend() {
    static DebugUiBackend backend;
    return backend;
}

int paddingRectangles = 0;
int lastVertexCount = 0;

// The demo window, then filled 1x1 rectangles (4 vertices each) up to the vertex count.
bool BuildDemoWindow() {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(20, 20));
    ImGui::SetNextWindowSize(ImVec2(600, 640));
    ImGui::ShowDemoWindow();
    ImDrawList* list = ImGui::GetForegroundDrawList();
    for (int i = 0; i < paddingRectangles; ++i)
        list->AddRectFilled(ImVec2(700.0f + static_cast<float>(i % 200), 20.0f + static_cast<float>(i / 200)),
                            ImVec2(701.0f + static_cast<float>(i % 200), 21.0f + static_cast<float>(i / 200)),
                            IM_COL32(255, 255, 255, 64));
    ImGui::Render();
    lastVertexCount = ImGui::GetDrawData()->TotalVtxCount;
    return true;
}

bool HideDebugUi() {
    return false;
}

void RunFrames(benchmark::State& state, Engine::Debug::DebugUiFrameBuilder builder) {
    if (!TheBackend().up) {
        state.SkipWithError("lavapipe under Xvfb is not available");
        return;
    }
    const Engine::Debug::DebugUiFrameBuilder previous = Engine::Debug::SetDebugUiFrameBuilder(builder);
    // The first frames upload the font and grow the buffers: not timed.
    for (int frame = 0; frame < 4; ++frame)
        vk::RenderFrame(true, nullptr, {}, {});
    for (auto _ : state)
        if (!vk::RenderFrame(true, nullptr, {}, {}))
            state.SkipWithError("the frame failed");
    vk::Context().deviceTable.vkDeviceWaitIdle(vk::Context().device);
    Engine::Debug::SetDebugUiFrameBuilder(previous);
}

void ImGuiDemoWindowFrame1280x720(benchmark::State& state) {
    if (TheBackend().up && paddingRectangles == 0) {
        BuildDemoWindow();
        paddingRectangles = lastVertexCount < DemoVertices ? (DemoVertices - lastVertexCount + 3) / 4 : 0;
    }
    RunFrames(state, BuildDemoWindow);
    state.counters["vertices"] = lastVertexCount;
}
BENCHMARK(ImGuiDemoWindowFrame1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

void HiddenDebugUiFrame1280x720(benchmark::State& state) {
    RunFrames(state, HideDebugUi);
}
BENCHMARK(HiddenDebugUiFrame1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return Karnwick::Bench::RunWithRatios(
        argc, argv,
        {{"1280x720 frame with a 5,000-vertex ImGui demo window against the same frame without it on "
          "lavapipe "
          "(goal below 1.5)",
          "ImGuiDemoWindowFrame1280x720/real_time", "HiddenDebugUiFrame1280x720/real_time"}});
}
