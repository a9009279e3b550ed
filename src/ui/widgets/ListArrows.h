// The up and down arrows of the scrolling lists (the profile list, the saved-game list): the current
// game's images, width and horizontal anchor (an arrow's left edge is the centre minus anchor x width).
#pragma once

#include "ui/widgets/Records.h"

namespace Engine::UI {

class Button;
class ChildList;

struct ListArrowLook {
    ImageSource up;
    ImageSource down;
    float width = 0.025f;
    float anchor = 0.5f;
};

inline constexpr float ListArrowHeight = 0.033333335f;

ListArrowLook CurrentListArrows();

// An image button of the arrow at (x, y) with the arrow size as its rectangle and preferred size: not
// reached by the gamepad, silent, repeating while held.
Button* AddListArrow(ChildList& list, ImageSource image, float x, float y, float width);

// Places an arrow (rectangle and preferred size).
void PlaceListArrow(Button& arrow, const Rect& rect);

// Enables or disables an arrow; a disabled one also loses its hover, press and pulse.
void EnableListArrow(Button& arrow, bool enabled);

} // namespace Engine::UI
