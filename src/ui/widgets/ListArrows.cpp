/*
 * Picks the arrow look of the current game and sets up the arrow buttons of scrolling lists.
 * Placement and enabling are separate calls, so a list can move or switch off an arrow after
 * adding it.
 */
#include "ui/widgets/ListArrows.h"

#include "core/AppState.h"
#include "ui/widgets/Button.h"

namespace Engine::UI {

ListArrowLook CurrentListArrows() {
    switch (Core::CurrentGame()) {
    case 0:
        return {{4, 1}, {5, 1}, 0.025f, 0.5f};
    case 1:
        return {{0x2F004D27u, 0}, {0x2F004D26u, 0}, 0.025f, 0.5f};
    // The box is off centre here: around a centre of 0.5 the left edge is 0.5 - 0.296875 x 0.05,
    // about 0.485, and the right edge about 0.535.
    default:
        return {{0x68011C6Eu, 0}, {0x68011C6Du, 0}, 0.05f, 0.296875f};
    }
}

Button* AddListArrow(ChildList& list, ImageSource image, float x, float y, float width) {
    Button* arrow = AddImageButton(list, image);
    PlaceListArrow(*arrow, {x, y, width, ListArrowHeight});
    arrow->gamepadUsable = 0;
    arrow->sounds = 0;
    arrow->repeatWhileHeld = 1;
    return arrow;
}

void PlaceListArrow(Button& arrow, const Rect& rect) {
    arrow.arranged = rect;
    arrow.preferred = {rect.w, rect.h};
    arrow.PlaceLabel();
}

void EnableListArrow(Button& arrow, bool enabled) {
    arrow.enabled = enabled ? 1 : 0;
    if (!enabled)
        arrow.ClearInteractionState();
}

} // namespace Engine::UI
