/*
 * Fits a centred 4:3 canvas into the window and converts the pointer between window pixels and
 * canvas units, which run from 0 to 1 across the canvas. CanvasPointer and WarpPointer are
 * inverses only when given the same viewport and window size.
 */
#include "menus/Canvas.h"

#include "core/Window.h"
#include "input/Input.h"
#include "menus/Menus.h"

namespace Engine::Menu {
namespace {

constexpr float FourByThree = 1.3333334f;

std::uint32_t testWidth = 0;
std::uint32_t testHeight = 0;

} // namespace

// A 1920 x 1080 window gives scaleX 0.75 and offsetX 0.125, a bar of 240 pixels on each side. An
// empty window keeps the default full viewport.
CanvasViewport ComputeCanvasViewport(float width, float height) {
    CanvasViewport viewport;
    if (width <= 0.0f || height <= 0.0f)
        return viewport;
    const float aspect = width / height;
    if (aspect > FourByThree) {
        viewport.scaleX = FourByThree / aspect;
        viewport.offsetX = (1.0f - viewport.scaleX) * 0.5f;
    } else if (aspect < FourByThree) {
        viewport.scaleY = aspect / FourByThree;
        viewport.offsetY = (1.0f - viewport.scaleY) * 0.5f;
    }
    return viewport;
}

UI::Rect ViewportRect(const CanvasViewport& viewport) {
    return {viewport.offsetX, viewport.offsetY, viewport.scaleX, viewport.scaleY};
}

UI::Point CanvasPointer(const CanvasViewport& viewport, float width, float height) {
    const ControllerState& c = Controller();
    if (width <= 0.0f || height <= 0.0f)
        return {};
    // Points on the bars fall outside 0 to 1: with offset 0.125 and scale 0.75, pixel 0 becomes
    // about -0.167.
    return {(c.pointerX / width - viewport.offsetX) / viewport.scaleX,
            (c.pointerY / height - viewport.offsetY) / viewport.scaleY};
}

void WarpPointer(UI::Point canvas, const CanvasViewport& viewport, float width, float height) {
    ControllerState& c = Controller();
    c.pointerX = (canvas.x * viewport.scaleX + viewport.offsetX) * width;
    c.pointerY = (canvas.y * viewport.scaleY + viewport.offsetY) * height;
    // The menu tick reads this position back while the mouse is in use, which would otherwise undo
    // the warp.
    Input::SetPointerPosition(c.pointerX, c.pointerY);
    c.pointerVisible = true;
}

void MenuWindowSize(float& width, float& height) {
    if (testWidth != 0 && testHeight != 0) {
        width = static_cast<float>(testWidth);
        height = static_cast<float>(testHeight);
        return;
    }
    int w = 0;
    int h = 0;
    Platform::MainWindowPixelSize(w, h);
    width = static_cast<float>(w);
    height = static_cast<float>(h);
}

void SetMenuWindowSizeForTesting(std::uint32_t width, std::uint32_t height) {
    testWidth = width;
    testHeight = height;
}

} // namespace Engine::Menu
