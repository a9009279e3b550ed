/*
 * Draws the loading frame: the word "Loading" with a progress bar beneath it. DrawLoading does
 * nothing until the menu resources are there, then has the renderer build a UI-only frame through
 * DrawFrame, which reads the load's progress from shared state and leaves the frame empty while
 * the load is still short.
 */
#include "app/LoadingScreen.h"

#include "core/AppState.h"
#include "core/CallTrace.h"
#include "app/Startup.h"
#include "render/Renderer.h"
#include "text/EngineText.h"
#include "ui/text/DrawText.h"
#include "ui/TextFrame.h"

namespace Engine::Core::LoadingScreen {
namespace {

constexpr float BarLeft = 0.05f;
constexpr float BarTop = 0.94375f;
constexpr float BarWidth = 0.9f;
constexpr float BarHeight = 0.00625f;

void DrawLoadingFrame(bool show) {
    const Render::UICallback build = [show](Render::UIFrame& frame) { DrawFrame(frame, show); };
    Render::RenderUIOnlyFrame(build);
    UI::EndTextFrame();
}

} // namespace

void DrawLoading(bool show) {
    if (MenuLoaderReference()) {
        CallTrace::Note("loading draw");
        DrawLoadingFrame(show);
    }
}

void DrawFrame(Render::UIFrame& frame, bool show) {
    // A frame with no width would otherwise divide by zero below.
    if (!show || frame.width == 0 || frame.height == 0)
        return;
    // At 1920 x 1080 this gives 0.75, and the text's x of 0.5 / 0.75 = 0.667 lands at half the
    // window's width.
    const float aspect = static_cast<float>(frame.height) * 4.0f / 3.0f / static_cast<float>(frame.width);
    // The canvas spans `aspect` of the window's width from its left edge, so x = 0.5 / aspect is the
    // window's centre and glyphs keep the canvas's 4:3 proportion.
    UI::DrawContext context;
    context.frame = &frame;
    context.loader = MenuLoader();
    context.viewport = {0.0f, 0.0f, aspect, 1.0f};
    context.opacity = 1.0f;
    UI::TextStyle style;
    style.size = 0.033333335f;
    style.colour = CurrentGame() == 0 ? 0xFFBCA07Au : 0xFFEBEBEBu;
    style.shadow = 0;
    style.opacity = 1.0f;
    style.alignment = 1;
    style.windowUnits = 0;
    style.shadowDx = 2.0f;
    style.shadowDy = 2.0f;
    style.shadowColour = 0xFF000000u;
    style.lineSpacing = 0.0f;
    style.gameGlyphs = 0;
    style.fontSelector = 0;
    UI::DrawText(context, Text::LookupEngineText("Loading"), {0.5f / aspect, 0.89375f}, style, 0.0f);

    DrawBar(frame, 1.0f, 0xA0370808u);
    // Read once, so the test and the bar use the same value even if the loading side changes it
    // between them.
    const float progress = Data().progress.load(std::memory_order_acquire);
    if (progress > 0.0f)
        DrawBar(frame, progress, 0xFFD21C1Cu);
}

void DrawBar(Render::UIFrame& frame, float fraction, std::uint32_t colour) {
    Render::UIFrame::AddBar(frame, BarLeft, BarTop, BarWidth, BarHeight, fraction, colour);
}

} // namespace Engine::Core::LoadingScreen
