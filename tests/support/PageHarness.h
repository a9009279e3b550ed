// Drives a page as the menu controller does, for tests of pages and widgets. Per event: Navigate, and
// HandleEvent when that returns false; then Layout and TakeFocusRequest over the top-level widgets (a
// point found moves the pointer, and Layout runs again). Frame: Update with the harness's clock, then Draw
// into a UI frame of the window's size. Mouse events move the pointer (window pixels to canvas units
// through the 4:3 viewport) and make it active; a navigation move makes it active too.
//
//   Engine::UI::Page page(std::move(widgets));
//   PageHarness harness(page);               // a 640 x 480 window
//   harness.SetPointer({0.5f, 0.5f});
//   harness.Send(script);                    // every event of an EventScript
//   harness.Frame();                         // Update (1/60 s) and Draw
//   harness.UiFrame().vertices ...
#pragma once

#include "core/UIFrame.h"
#include "core/platform/Events.h"
#include "ui/widgets/Page.h"
#include "ui/widgets/Records.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Karnwick::Testing {

class EventScript;

class PageHarness {
public:
    explicit PageHarness(Engine::UI::Page& page, std::uint32_t width = 640, std::uint32_t height = 480);

    // The window size in pixels; the viewport follows it.
    void SetWindowSize(std::uint32_t width, std::uint32_t height);
    const Engine::UI::Rect& Viewport() const { return pointerState_.viewport; }

    // The pointer in canvas units.
    void SetPointer(Engine::UI::Point pointer, bool active = true);
    Engine::UI::Point Pointer() const { return pointerState_.pointer; }
    bool PointerActive() const { return pointerState_.pointerActive; }
    // A canvas point in window pixels, and back.
    Engine::UI::Point ToWindow(Engine::UI::Point canvas) const;
    Engine::UI::Point ToCanvas(float windowX, float windowY) const;

    // One event in the controller's order; true when Navigate or HandleEvent used it.
    bool Send(const Engine::Platform::Event& event);
    // Every event of the script (taken from SDL's queue); how many were used.
    int Send(EventScript& script);
    // Layout, then the focus requests (a point moves the pointer and lays the page out again).
    void Layout();

    // The clock of Update: each Frame advances it by dt (and realElapsed, by dt when negative).
    void Frame(float dt = 1.0f / 60.0f, double realElapsed = -1.0);
    void Update(float dt = 1.0f / 60.0f, double realElapsed = -1.0);
    // Draws the page into a fresh UI frame of the window's size, at the given opacity.
    Engine::Render::UIFrame& Draw(float opacity = 1.0f);
    Engine::Render::UIFrame& UiFrame() { return frame_; }
    double Seconds() const { return seconds_; }

    // What Navigate and HandleEvent answered for the last event.
    bool LastNavigated() const { return lastNavigated_; }

private:
    Engine::UI::Page& page_;
    Engine::UI::PointerState pointerState_;
    std::uint32_t width_;
    std::uint32_t height_;
    Engine::Render::UIFrame frame_;
    double seconds_ = 0.0;
    bool lastNavigated_ = false;
};

// The 4:3 box in a window of that size, in window-normalised units.
Engine::UI::Rect CanvasViewport(std::uint32_t width, std::uint32_t height);

} // namespace Karnwick::Testing
