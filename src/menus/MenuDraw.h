// The menus' drawing into the frame's UI draw list.
#pragma once

#include "core/UIFrame.h"

namespace Engine::Menu {

// Draws into the frame what the game frame shows over the world: the world texts captured for the
// tutorial font set, then the subtitles (the open page and the mouse pointer come once the menu pages can
// draw themselves).
void Draw(Render::UIFrame& frame);

} // namespace Engine::Menu
