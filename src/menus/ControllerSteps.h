// The controller's inner steps, run by its tick and its open and close operations.
#pragma once

#include "menus/Canvas.h"

namespace Engine::UI {
class Page;
}

namespace Engine::Menu {

// The frame's window, viewport and canvas pointer as the steps use them.
struct CanvasFrame {
    float width = 0.0f;
    float height = 0.0f;
    CanvasViewport viewport;
    UI::Point pointer;
};
// The window size, its viewport and the controller's pointer in canvas units.
CanvasFrame CurrentCanvas();

// The target of input and layout: the overlay, else the page (null with neither).
UI::Page* TargetPage();

// Moves the fade by 2 * dt and switches pages at the end of a fade-out (the back stack by the open mode,
// the new page built before the old one is destroyed).
void TransitionStep(float dt, CanvasFrame& canvas);
// Lays the target out with the pointer; a restore after a popup or a widget's focus request moves the
// pointer and lays it out again. Skipped when nothing ran on the pages since a layout with the same
// target, pointer and viewport.
void LayoutPage(CanvasFrame& canvas);
// Something ran on the pages (an event, a command, an update, a change): the next LayoutPage lays out
// even with the same pointer.
void InvalidatePageLayout();
// After a new page: the pointer goes to a focus request, else to the centre of the first focusable widget.
void PlaceInitialPointer(CanvasFrame& canvas);

} // namespace Engine::Menu
