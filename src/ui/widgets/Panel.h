// The framed background of containers and popups: the current game's panel image in its colour over a
// rectangle, grown outwards (outset) or inset by the game's border rules, and in the first two games
// optionally drawn as three slices so that the image's caps keep their height.
#pragma once

#include "ui/widgets/Drawable.h"

#include <cstdint>

namespace Engine::UI {

class Panel : public Drawable {
public:
    Rect rect;
    std::uint8_t outset = 0;
    float rotation = 0.0f;    // degrees
    float imageHeight = 0.0f; // canvas units; with the cap height above 0 too: three-slice mode
    float capHeight = 0.0f;
    std::uint8_t visible = 1;

    bool IsVisible() const override;
    void Draw(const DrawContext& context) override;
};

// The game's panel image: menu image 2 in the first game, texture 0x2F004D35 in the second, 0xCB000FBF in
// the third (pages also draw it as a separator line).
ImageSource PanelImage(int game);

} // namespace Engine::UI
