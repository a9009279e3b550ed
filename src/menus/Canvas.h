// Where the menus' 4:3 canvas lies in the window, and the pointer moved between window pixels and canvas
// units.
#pragma once

#include "ui/widgets/Records.h"

#include <cstdint>

namespace Engine::Menu {

// Fractions of the window: the canvas spans offset .. offset + scale on each axis.
struct CanvasViewport {
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
};

// Bars left and right for windows wider than 4:3, top and bottom for narrower ones.
CanvasViewport ComputeCanvasViewport(float width, float height);
// The viewport as the widgets take it (window-normalised x, y, w, h).
UI::Rect ViewportRect(const CanvasViewport& viewport);
// The controller's pointer (window pixels) in canvas units.
UI::Point CanvasPointer(const CanvasViewport& viewport, float width, float height);
// Moves the controller's pointer and the input's pointer to the canvas point and shows it.
void WarpPointer(UI::Point canvas, const CanvasViewport& viewport, float width, float height);

// The window size the menus lay out for: the main window's pixels (tests set their own; 0 x 0 restores).
void MenuWindowSize(float& width, float& height);
void SetMenuWindowSizeForTesting(std::uint32_t width, std::uint32_t height);

} // namespace Engine::Menu
