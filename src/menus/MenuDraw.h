// The menus' drawing into the frame's UI draw list.
#pragma once

#include "core/UIFrame.h"

namespace Engine::UI {
class Page;
struct DrawContext;
} // namespace Engine::UI

namespace Engine::Menu {

// Draws into the frame what the game frame shows over the world: the world texts captured for the
// tutorial font set, the subtitles, then the popup overlay (else the open page) at the page's fade, with
// the mouse pointer while the mouse is in use. Nothing without the menus' loader or in a frame without
// size. Reads the controller and changes nothing.
void Draw(Render::UIFrame& frame);

// Refreshes the layout of the page's widgets and draws them with the context (the backdrop pass of a page
// that draws over the text backdrop).
void PageDrawCallback(UI::Page& page, const UI::DrawContext& context);

} // namespace Engine::Menu
