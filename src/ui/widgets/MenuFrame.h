// The standard page frame: a header (the title), a body and a footer (the page's buttons) container
// placed in a fixed rectangle of the canvas, the body centred, no wider than its limit and kept up to
// 12/640 away from its neighbours when there is room. Also the frame's insets and the second game's
// options backdrop.
#pragma once

#include "ui/widgets/Compound.h"
#include "ui/widgets/Container.h"

#include <cstdint>
#include <string>

namespace Engine::UI {

class Text;
class Texture;

class MenuFrame : public Compound {
public:
    // The three containers, owned as children: the header a column, the body in that direction, the
    // footer a row.
    explicit MenuFrame(std::uint32_t bodyDirection);

    // Adds the title text to the header and returns it.
    Text* SetTitle(std::string title);
    // Sets the body's limit (at least 0), the game's body insets, spacing and line pitch and whether the
    // body draws its panel; returns the body.
    Container* SetBodyPanel(bool drawPanel, float widthLimit);

    // Places header, footer and body in the frame rectangle, then lays them out; nothing while the page
    // keeps its layout.
    void UpdateLayout() override;

    Container* header = nullptr;
    Container* body = nullptr;
    Container* footer = nullptr;
    Rect frame;
    float bodyWidthLimit = 0.0f;
};

// Appends a frame at (25/640, 15/480) of 590/640 by 442/480 with the body limited to 590/640.
MenuFrame* AddMenuFrame(ChildList& list, std::uint32_t bodyDirection);

// The inset of p pixels inside the frame's border ((p + 8) pixels in the first two games, whose border is
// 8 pixels wide; p in the third) in canvas units.
Size MenuInset(float pixels);

// The second game's options backdrop (texture 0x2F008568 over (0.125, 0.0625, 0.75, 0.875)); nothing and
// null in the other games.
Texture* AddOptionsBackdrop(ChildList& list);

} // namespace Engine::UI
