/*
 * Draws a panel's background as one textured quad or as three bands stacked from top to bottom.
 * The game number selects image and colour through LookOf, Draw adjusts the rectangle, and
 * DrawBand turns each part into a Texture. Games from 2 up take the single-quad path and return
 * early, so slicing applies only below that.
 */
#include "ui/widgets/Panel.h"

#include "core/AppState.h"
#include "ui/widgets/Texture.h"

#include <algorithm>

namespace Engine::UI {
namespace {

struct PanelLook {
    ImageSource image;
    std::uint32_t colour = 0;
};

PanelLook LookOf(int game) {
    switch (game) {
    case 0:
        return {{2, 1}, 0x96000000u};
    case 1:
        return {{0x2F004D35u, 0}, 0x4B8B0000u};
    default:
        return {{0xCB000FBFu, 0}, 0x80282828u};
    }
}

void DrawBand(const DrawContext& context, const PanelLook& look, float rotation, const Rect& rect,
              const Rect& textureRect) {
    Texture quad(look.image);
    quad.rect = rect;
    quad.colour = look.colour;
    quad.rotation = rotation;
    quad.textureRect = textureRect;
    quad.Draw(context);
}

} // namespace

ImageSource PanelImage(int game) {
    return LookOf(game).image;
}

bool Panel::IsVisible() const {
    return visible != 0;
}

void Panel::Draw(const DrawContext& context) {
    // The negated comparisons also reject a NaN size.
    if (visible == 0 || !(rect.w > 0.0f) || !(rect.h > 0.0f))
        return;
    const int game = Core::CurrentGame();
    const PanelLook look = LookOf(game);
    const bool threeSlice = imageHeight > 0.0f && capHeight > 0.0f;
    const Rect full{0.0f, 0.0f, 1.0f, 1.0f};
    Rect r = rect;

    if (game >= 2) {
        // Here a clear outset shrinks the rectangle and a set one leaves it alone, whereas the
        // branch for the earlier games grows it when set. A width of 0.8 loses 0.05 on each side
        // and becomes 0.7. The limit of half the height keeps the result from turning negative
        // when imageHeight is large.
        if (outset == 0) {
            const float dx = r.w / 16.0f;
            const float dy = std::min(r.h / 2.0f, (threeSlice ? imageHeight : r.h) / 16.0f);
            r = {r.x + dx, r.y + dy, r.w - 2.0f * dx, r.h - 2.0f * dy};
        }
        DrawBand(context, look, rotation, r, full);
        return;
    }

    if (outset != 0) {
        const float dx = r.w / 14.0f;
        const float dy = threeSlice ? imageHeight / 16.0f : r.h / 14.0f;
        r = {r.x - dx, r.y - dy, r.w + 2.0f * dx, r.h + 2.0f * dy};
    }
    if (!threeSlice) {
        DrawBand(context, look, rotation, r, full);
        return;
    }
    // Limiting the cap to half the rectangle and half the image keeps the middle band's height and
    // texture span from going below zero.
    const float f = std::min({capHeight, r.h / 2.0f, imageHeight / 2.0f});
    const float v = f / imageHeight;
    // The texture's vertical coordinate runs against the screen's: with imageHeight 0.2 and a cap
    // of 0.05, v is 0.25, the top band samples 0.75 to 1 and the bottom band 0 to 0.25.
    DrawBand(context, look, rotation, {r.x, r.y, r.w, f}, {0.0f, 1.0f - v, 1.0f, v});
    DrawBand(context, look, rotation, {r.x, r.y + f, r.w, r.h - 2.0f * f}, {0.0f, v, 1.0f, 1.0f - 2.0f * v});
    DrawBand(context, look, rotation, {r.x, r.y + r.h - f, r.w, f}, {0.0f, 0.0f, 1.0f, v});
}

} // namespace Engine::UI
