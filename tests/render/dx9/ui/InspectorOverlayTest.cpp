// The object inspector at the end of a Direct3D 9 frame on our own device: the real debug UI frame over an
// inspector world with a trigger and a textured quad, the trigger selected by a click on its label and the
// quad hovered. The labels' diamonds are read back from the presented picture; the outlines' draws (the
// hovered quad's two tinted triangles, both objects' box edges), which the device does not rasterise, are
// found in its call trace. The picture goes to test-images/dx9-inspector.png.
#include "core/AppState.h"
#include "debug/DebugGeometry.h"
#include "debug/DebugUi.h"
#include "debug/Inspector.h"
#include "render/dx9/PcRenderContext.h"
#include "support/Dx9Pixels.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/ImGuiTestContext.h"
#include "support/InspectorWorldKit.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <array>
#include <cfloat>

namespace {

using namespace Karnwick::Testing;
namespace Debug = Engine::Debug;
using Method = Engine::Render::DX9::D3D9::Method;

// The mouse the frames see.
float mouseX = -1.0f;
float mouseY = -1.0f;
bool leftDown = false;
void FrameInput(ImGuiIO& io) {
    io.MousePos = mouseX < 0.0f ? ImVec2(-FLT_MAX, -FLT_MAX) : ImVec2(mouseX, mouseY);
    io.MouseDown[0] = leftDown;
}

bool RealFrame() {
    const Debug::DebugUiFrameBuilder self = Debug::SetDebugUiFrameBuilder(nullptr);
    const bool shown = Debug::BuildDebugUiFrame();
    Debug::SetDebugUiFrameBuilder(self);
    return shown;
}

// The presented pixel is near the colour in each channel.
bool Near(std::uint32_t pixel, std::uint32_t colour) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((pixel >> shift) & 0xFF);
        const int b = static_cast<int>((colour >> shift) & 0xFF);
        if (a - b > 24 || b - a > 24)
            return false;
    }
    return true;
}

TEST(InspectorOverlayTest, LabelsAreRasterisedAndTheOutlinesDrawnOnTheOwnDevice) {
    Dx9RendererOptions options = TracedRendererOptions();
    options.width = static_cast<int>(InspectorViewportWidth);
    options.height = static_cast<int>(InspectorViewportHeight);
    Dx9RendererFixture fixture(options);
    vur::render::PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(Debug::IsDebugUiInitialized());
    {
        InspectorWorldKit kit;
        // Right of the view's centre, clear of the diagnostics window at the top left.
        vur::ziz::GameObject& gate = kit.Trigger({1.5f, 0, 0}, 0.5f, 0x1000u, "Gate");
        MeshObjectKit& crate = kit.Geometry({4, 0, 0}, "Crate");
        Debug::Inspector().categories[Debug::InspectGeometry] = true;
        Debug::Inspector().categories[Debug::InspectTrigger] = true;
        const DebugUiBuilderScope builder(&RealFrame);
        Debug::SetDebugUiInputHookForTesting(&FrameInput);
        const std::optional<std::array<float, 2>> label = kit.Pixel({1.5f, 0, 0});
        const std::optional<std::array<float, 2>> quad = kit.Pixel({4, 0, 0});
        ASSERT_TRUE(label && quad);
        mouseX = (*label)[0];
        mouseY = (*label)[1];
        vur::render::PcRenderContext::EndFrame(); // the ImGui renderer's font texture is made on the way
        vur::render::PcRenderContext::EndFrame();
        leftDown = true;
        vur::render::PcRenderContext::EndFrame();
        leftDown = false;
        mouseX = (*quad)[0];
        mouseY = (*quad)[1];
        vur::render::PcRenderContext::EndFrame();
        EXPECT_EQ(Debug::Inspector().selectedToken, Engine::World::Objects::TokenOf(&gate));
        EXPECT_EQ(Debug::Inspector().hoveredToken, Engine::World::Objects::TokenOf(&crate.Object()));
        fixture.Layer().Recorder().ClearTrace();
        vur::render::PcRenderContext::EndFrame();

        const TestImage shown = ReadPresented(*context->device);
        shown.Write("dx9-inspector");
        // The selected trigger's diamond in its colour at its box's centre.
        const auto x = static_cast<std::uint32_t>((*label)[0]);
        const auto y = static_cast<std::uint32_t>((*label)[1]);
        EXPECT_TRUE(Near(shown.At(x, y), 0xFFB930u)) << std::hex << shown.At(x, y);
        // The hovered quad's triangles (alpha 72) and both boxes' 12 edges, opaque.
        const auto draws = Only(fixture.Layer().Trace(), {Method::DrawPrimitiveUP});
        EXPECT_TRUE(EqualsCalls(draws, {Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLELIST, 2u, AnyArg, 16u),
                                        Call(Method::DrawPrimitiveUP, D3DPT_LINELIST, 24u, AnyArg, 16u)}));
        const Debug::DebugGeometry& geometry = Debug::CurrentDebugGeometry();
        EXPECT_EQ(geometry.width, InspectorViewportWidth);
        ASSERT_EQ(geometry.triangles.size(), 6u);
        EXPECT_EQ(geometry.triangles[0].colour, 0x4840A0FFu);
        ASSERT_EQ(geometry.lines.size(), 48u);
        Debug::SetDebugUiInputHookForTesting(nullptr);
        mouseX = mouseY = -1.0f;
    }
    Debug::ResetInspector();
}

} // namespace
