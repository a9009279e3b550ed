/*
 * Stands in for the menu controller around one page: window events go in, and laid-out widgets and
 * a drawn UI frame come out. The pointer is kept in canvas units, and the viewport rectangle
 * converts between those and window pixels, so each size change recomputes it. Send offers an
 * event to the page and then lays it out again, while Frame runs layout, update and draw in that
 * order. Layout, Update and Draw all read the same pointer state, so a pointer moved by navigation
 * or a focus request shows in the next step.
 */
#include "support/PageHarness.h"

#include "support/EventScript.h"
#include "ui/widgets/TreeWalks.h"

namespace Karnwick::Testing {

using namespace Engine::UI;
using Engine::Platform::EventKind;

// Wide windows get bars at the sides, tall ones above and below. For 1280 x 720 the aspect is
// 1.778, so w = 1.3333 / 1.778 = 0.75 and x = 0.125.
Rect CanvasViewport(std::uint32_t width, std::uint32_t height) {
    // A window without area would divide by zero below, so it gets the whole box.
    if (width == 0 || height == 0)
        return {0.0f, 0.0f, 1.0f, 1.0f};
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    constexpr float FourThirds = 1.3333334f;
    if (aspect > FourThirds) {
        const float w = FourThirds / aspect;
        return {(1.0f - w) * 0.5f, 0.0f, w, 1.0f};
    }
    if (aspect < FourThirds) {
        const float h = aspect / FourThirds;
        return {0.0f, (1.0f - h) * 0.5f, 1.0f, h};
    }
    return {0.0f, 0.0f, 1.0f, 1.0f};
}

PageHarness::PageHarness(Page& page, std::uint32_t width, std::uint32_t height)
    : page_(page), width_(width), height_(height) {
    pointerState_.viewport = CanvasViewport(width, height);
}

void PageHarness::SetWindowSize(std::uint32_t width, std::uint32_t height) {
    width_ = width;
    height_ = height;
    pointerState_.viewport = CanvasViewport(width, height);
}

void PageHarness::SetPointer(Point pointer, bool active) {
    pointerState_.pointer = pointer;
    pointerState_.pointerActive = active;
}

Point PageHarness::ToWindow(Point canvas) const {
    const Rect& v = pointerState_.viewport;
    return {(v.w * canvas.x + v.x) * static_cast<float>(width_), (v.h * canvas.y + v.y) * static_cast<float>(height_)};
}

// Inverse of ToWindow. In a 1280 x 720 window, x = 160 gives (0.125 - 0.125) / 0.75 = 0, the
// canvas's left edge; pixels in the side bars fall outside 0 to 1.
Point PageHarness::ToCanvas(float windowX, float windowY) const {
    const Rect& v = pointerState_.viewport;
    return {(windowX / static_cast<float>(width_) - v.x) / v.w, (windowY / static_cast<float>(height_) - v.y) / v.h};
}

void PageHarness::Layout() {
    PointerState state = pointerState_;
    state.pointerOverWidget = false;
    page_.Layout(state);
    // Widgets may ask for focus during the first pass, which still saw the old pointer. The second
    // pass lets them see the new one; a request raised by that pass waits for the next Layout.
    if (const std::optional<Point> request = TakeFocusRequest(page_.Widgets())) {
        pointerState_.pointer = *request;
        state.pointer = *request;
        page_.Layout(state);
    }
}

bool PageHarness::Send(const Engine::Platform::Event& event) {
    if (event.kind == EventKind::MouseMotion || event.kind == EventKind::MouseButtonDown ||
        event.kind == EventKind::MouseButtonUp) {
        pointerState_.pointer = ToCanvas(event.x, event.y);
        pointerState_.pointerActive = true;
    }
    // Navigate works on a copy, so comparing it afterwards tells whether navigation moved the
    // pointer. A used event that leaves it in place does not make the pointer active.
    Point pointer = pointerState_.pointer;
    lastNavigated_ = page_.Navigate(event, pointer);
    bool used = lastNavigated_;
    if (lastNavigated_) {
        if (!(pointer == pointerState_.pointer)) {
            pointerState_.pointer = pointer;
            pointerState_.pointerActive = true;
        }
    } else {
        used = page_.HandleEvent(event, pointerState_.pointer);
    }
    Layout();
    return used;
}

int PageHarness::Send(EventScript& script) {
    int used = 0;
    for (const Engine::Platform::Event& event : script.Take())
        used += Send(event) ? 1 : 0;
    return used;
}

void PageHarness::Update(float dt, double realElapsed) {
    // A negative realElapsed means that real time follows dt. Passing both lets a test run the
    // page's step and the real clock apart, as with dt = 0 and realElapsed = 0.5.
    const double real = realElapsed < 0.0 ? static_cast<double>(dt) : realElapsed;
    seconds_ += real;
    FrameState frame;
    frame.pointer = pointerState_.pointer;
    frame.dt = dt;
    frame.pointerActive = pointerState_.pointerActive;
    frame.realElapsed = real;
    page_.Update(frame);
}

Engine::Render::UIFrame& PageHarness::Draw(float opacity) {
    // Starting from an empty frame keeps the previous draw's output out of this one. The returned
    // reference is to the harness's own frame, so the next Draw overwrites it.
    frame_ = Engine::Render::UIFrame{};
    frame_.width = width_;
    frame_.height = height_;
    DrawContext context;
    context.frame = &frame_;
    context.viewport = pointerState_.viewport;
    context.opacity = opacity;
    page_.Draw(context);
    return frame_;
}

void PageHarness::Frame(float dt, double realElapsed) {
    Layout();
    Update(dt, realElapsed);
    Draw();
}

} // namespace Karnwick::Testing
