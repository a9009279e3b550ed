// The menus' drawing into the frame's UI draw list.
#pragma once

#include "core/UIFrame.h"

namespace Engine::Menu {

// Draws the open page, the mouse pointer, the subtitles and the movie overlay into the frame. Nothing is
// drawn until the menu pages can draw themselves.
void Draw(Render::UIFrame& frame);

} // namespace Engine::Menu
