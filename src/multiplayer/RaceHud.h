// The race's heads-up display over the game: a segmented progress bar per player (one segment per route
// position), a row of squares for the local player's trap markers, the "waiting for the other player"
// text while the players load and the trap warning. Everything comes from the race tracker; the display
// keeps no state of its own. Main thread only.
#pragma once

#include "multiplayer/RaceTracker.h"
#include "ui/DrawContext.h"
#include "ui/widgets/Records.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Engine::Multiplayer {

inline constexpr std::uint32_t SlotColours[2] = {0xfff04b4bu, 0xff64aaffu};

// One rectangle of the display in frame pixels, drawn with the game's plain image tinted by the colour.
struct HudRect {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    std::uint32_t colour = 0;

    bool operator==(const HudRect&) const = default;
};

// What the display draws: rectangles in drawing order, and which of its two texts shows.
struct HudLayout {
    static constexpr std::size_t MaxRects = 48;
    std::array<HudRect, MaxRects> rects{};
    std::size_t count = 0;
    bool loadingText = false;
    bool trapText = false;
};

// The frame's size in pixels and the canvas rectangle in fractions of it.
struct HudFrame {
    float width = 0.0f;
    float height = 0.0f;
    UI::Rect canvas{0.0f, 0.0f, 1.0f, 1.0f};
};

// The image every rectangle shows: menu image 2 in the first game, a game texture in the others.
UI::ImageSource PlainHudImage(int game);

// Lays out the display of the tracker (a solo race shows the local bar only).
void LayOutRaceHud(const RaceTracker& tracker, bool solo, const HudFrame& frame, HudLayout& layout);
// Appends one player's bar at the vertical position (a fraction of the canvas height); nothing for a
// frame without area.
void LayOutProgressBar(const RaceTracker& tracker, std::uint8_t slot, float position, const HudFrame& frame,
                       HudLayout& layout);

// Slot 4 of the race hooks: draws the display into the context's frame (the context's viewport is the
// canvas rectangle).
void RaceHud(const UI::DrawContext& context);

} // namespace Engine::Multiplayer
