// The debug UI at the end of a Direct3D 9 frame on our own device: the diagnostics window built by the real
// debug UI frame and rasterised by the device's ImGui renderer, and the debug geometry's draws, which the
// device does not rasterise (untransformed lines), seen in its call trace. The picture goes to
// test-images/dx9-debug-overlay.png.
#include "core/AppState.h"
#include "debug/DebugGeometry.h"
#include "debug/DebugUi.h"
#include "render/dx9/PcRenderContext.h"
#include "support/Dx9Pixels.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/Dx9UiBuilders.h"
#include "support/ImGuiTestContext.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>

namespace {

using namespace Karnwick::Testing;
using Method = Engine::Render::DX9::D3D9::Method;

// The real debug UI frame, then a triangle and a line in front of the camera, as the inspector adds them.
bool RealFrameWithGeometry() {
    const Engine::Debug::DebugUiFrameBuilder self = Engine::Debug::SetDebugUiFrameBuilder(nullptr);
    const bool shown = Engine::Debug::BuildDebugUiFrame();
    Engine::Debug::SetDebugUiFrameBuilder(self);
    Engine::Debug::DebugGeometry overlay = MakeOverlay(320, 240);
    AddOverlayTriangles(overlay, 1, 0x80FF0000u);
    AddOverlayLines(overlay, 1, 0xFF00FF00u);
    Engine::Debug::CurrentDebugGeometry() = overlay;
    return shown;
}

// Pixels brighter than mid grey inside the rectangle.
int BrightPixels(const TestImage& image, int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const std::uint32_t p = image.At(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 3 * 128)
                ++count;
        }
    return count;
}

TEST(DebugUiFrameTest, TheDiagnosticsWindowIsRasterisedAndTheDebugGeometryDrawnAtTheEndOfTheFrame) {
    Dx9RendererOptions options = TracedRendererOptions();
    options.width = 320;
    options.height = 240;
    Dx9RendererFixture fixture(options);
    vur::render::PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(Engine::Debug::IsDebugUiInitialized());
    Engine::Core::App().diagnosticsVisible = true;
    Engine::Core::App().debugPaused = true;
    const DebugUiBuilderScope builder(&RealFrameWithGeometry);
    vur::render::PcRenderContext::EndFrame(); // the ImGui renderer's font texture is made on the way
    fixture.Layer().Recorder().ClearTrace();
    vur::render::PcRenderContext::EndFrame();

    const TestImage shown = ReadPresented(*context->device);
    shown.Write("dx9-debug-overlay");
    const ImGuiWindow* window = ImGui::FindWindowByName("##TessaloyDiagnostics");
    ASSERT_NE(window, nullptr);
    const int left = static_cast<int>(window->Pos.x);
    const int top = static_cast<int>(window->Pos.y);
    const int right = std::min(320, static_cast<int>(window->Pos.x + window->Size.x));
    const int bottom = std::min(240, static_cast<int>(window->Pos.y + window->Size.y));
    EXPECT_GT(BrightPixels(shown, left, top, right, bottom), 50) << "the window's texts";
    EXPECT_EQ(BrightPixels(shown, right, 0, 320, 240), 0) << "nothing right of the window";

    const auto draws = Only(fixture.Layer().Trace(), {Method::DrawPrimitiveUP});
    EXPECT_TRUE(EqualsCalls(draws, {Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLELIST, 1u, AnyArg, 16u),
                                    Call(Method::DrawPrimitiveUP, D3DPT_LINELIST, 1u, AnyArg, 16u)}));
    Engine::Core::App().diagnosticsVisible = false;
    Engine::Core::App().debugPaused = false;
}

} // namespace
