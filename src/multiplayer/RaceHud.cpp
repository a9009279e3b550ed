/*
 * Draws the race display in two stages. The layout functions turn the tracker's snapshot into a
 * bounded list of coloured rectangles in frame pixels and two text flags; the drawing code then
 * converts the pixels back to fractions of the frame. Rounding to whole pixels in between keeps
 * gaps and borders even. Rectangles are drawn in list order, so a frame is appended before its
 * inside and its fill. The layout is rebuilt on each draw, while the two text widgets persist.
 */
#include "multiplayer/RaceHud.h"

#include "core/AppState.h"
#include "core/UIFrame.h"
#include "multiplayer/RaceGlobals.h"
#include "text/EngineText.h"
#include "ui/text/TextStyle.h"
#include "ui/widgets/Text.h"
#include "ui/widgets/Texture.h"

#include <algorithm>
#include <cmath>

namespace Engine::Multiplayer {
namespace {

// The tops are fractions of the canvas height. On a canvas 960 pixels high the bars start at 48
// and 66 and the markers at 90; a bar is 10 pixels high there, so the rows do not touch.
constexpr float BarTop = 0.05f;
constexpr float OpponentBarTop = 0.06875f;
constexpr float MarkerTop = 0.09375f;
// The top byte is the alpha, so both colours are black that lets part of the game show through.
constexpr std::uint32_t InnerColour = 0xb4000000u;
constexpr std::uint32_t UnsprungColour = 0xc8000000u;
constexpr float LoadingTextSize = 0.0375f;
constexpr float TrapTextSize = 0.029166667f;

float Round(float value) {
    return std::round(value);
}

HudFrame FrameOf(const UI::DrawContext& context) {
    HudFrame frame;
    // Without a frame the size stays 0, which the layout and drawing functions take as nothing to
    // draw.
    if (context.frame) {
        frame.width = static_cast<float>(context.frame->width);
        frame.height = static_cast<float>(context.frame->height);
    }
    frame.canvas = context.viewport;
    return frame;
}

void Append(HudLayout& layout, float x, float y, float w, float h, std::uint32_t colour) {
    // Rectangles beyond the 48th are dropped silently. Two bars of 6 segments use up to 36, at
    // three per segment, which leaves room for 6 markers of two each.
    if (layout.count < HudLayout::MaxRects)
        layout.rects[layout.count++] = {x, y, w, h, colour};
}

float Border(float canvasHeight) {
    // Never below one pixel, so the outline survives on small canvases: 960 pixels of height give
    // 1, and 2160 give 2.
    return std::max(1.0f, Round(canvasHeight * 0.0010416667f));
}

void LayOutMarkers(const RaceTracker& tracker, const HudFrame& frame, HudLayout& layout) {
    const std::vector<TrapMarker>& markers = tracker.TrapMarkers();
    if (markers.empty() || frame.width <= 0.0f || frame.height <= 0.0f)
        return;
    const UI::Rect& c = frame.canvas;
    const float ph = c.h * frame.height;
    const float size = std::max(4.0f, Round(ph * 0.016666668f));
    const float step = Round(ph * 0.03125f);
    const float border = Border(ph);
    const auto count = static_cast<float>(markers.size());
    // Centres the row, counting one step less than there are markers since no gap follows the
    // last. With 3 markers on a full 1280 by 960 canvas, size 16 and step 30 make 76 pixels, so
    // the row starts at 602.
    const float left = Round((c.w * 0.5f + c.x) * frame.width - ((count - 1.0f) * step + size) * 0.5f);
    const float top = Round((c.h * MarkerTop + c.y) * frame.height);
    // The mask keeps the index inside the two-colour array.
    const std::uint32_t colour = SlotColours[tracker.Slot() & 1];
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const float x = left + static_cast<float>(i) * step;
        Append(layout, x, top, size, size, colour);
        // A marker in state 1 gets an inside of its border's colour and so looks solid; any other
        // state leaves a dark inside.
        Append(layout, x + border, top + border, size - 2.0f * border, size - 2.0f * border,
               markers[i].state == 1 ? colour : UnsprungColour);
    }
}

// One of the display's two texts, kept between frames: its style is set again only when the game
// changes and its text only when the engine texts' translations do, so that a text that stays up keeps
// its layouts and allocates nothing from frame to frame.
struct HudText {
    const char* key;
    float size;
    UI::Text widget{std::string()};
    // This start value and the one below match no ordinary game number or generation, so the first
    // draw sets both style and text.
    int game = -1;
    std::uint64_t translations = ~std::uint64_t{0};
};

HudText& LoadingText() {
    static HudText text{"Multiplayer.LoadingOpponent", LoadingTextSize};
    return text;
}

HudText& TrapText() {
    static HudText text{"Multiplayer.TrapReceived", TrapTextSize};
    return text;
}

void DrawHudText(const UI::DrawContext& context, HudText& text, const UI::Rect& rect) {
    const int game = Core::CurrentGame();
    if (game != text.game) {
        UI::TextStyle style;
        style.size = text.size;
        style.colour = game == 0 ? 0xffbca07au : 0xffebebebu;
        style.alignment = 1;
        style.shadow = 1;
        style.shadowDx = 2.0f;
        style.shadowDy = 2.0f;
        style.shadowColour = 0xff000000u;
        text.widget.SetStyle(style);
        text.game = game;
    }
    if (const std::uint64_t generation = Text::EngineTextGeneration(); generation != text.translations) {
        text.widget.SetText(Text::LookupEngineText(text.key));
        text.translations = generation;
    }
    text.widget.Arrange(rect);
    text.widget.Draw(context);
}

void DrawRects(const UI::DrawContext& context, const HudFrame& frame, const HudLayout& layout) {
    if (!context.frame || frame.width <= 0.0f || frame.height <= 0.0f)
        return;
    static UI::Texture widget;
    widget.image = PlainHudImage(Core::CurrentGame());
    // The rectangles already include the canvas offset and scale, so they are drawn against the
    // whole frame; keeping the canvas as the viewport would apply it twice.
    UI::DrawContext whole = context;
    whole.viewport = {0.0f, 0.0f, 1.0f, 1.0f};
    for (std::size_t i = 0; i < layout.count; ++i) {
        const HudRect& r = layout.rects[i];
        widget.rect = {r.x / frame.width, r.y / frame.height, r.w / frame.width, r.h / frame.height};
        widget.colour = r.colour;
        widget.Draw(whole);
    }
}

} // namespace

UI::ImageSource PlainHudImage(int game) {
    switch (game) {
    case 0:
        return {2, 1};
    case 1:
        return {0x2f004d35u, 0};
    default:
        return {0xcb000fbfu, 0};
    }
}

void LayOutProgressBar(const RaceTracker& tracker, std::uint8_t slot, float position, const HudFrame& frame,
                       HudLayout& layout) {
    // The slot check guards the two-entry colour and player arrays.
    if (frame.width <= 0.0f || frame.height <= 0.0f || slot > 1)
        return;
    const RaceSnapshot& snapshot = tracker.Snapshot();
    const std::uint16_t n = snapshot.rules.routeLength;
    if (n == 0)
        return;
    const UI::Rect& c = frame.canvas;
    const float pw = c.w * frame.width;
    const float ph = c.h * frame.height;
    const float segments = static_cast<float>(n);
    const float gap = Round(pw * 0.0046875f);
    // The gaps come off the bar's width before it is split. On a full 1280-pixel canvas with 6
    // segments, the bar is 600 wide and the gaps 6, so each segment gets (600 - 30) / 6 = 95.
    const float w = Round((pw * 0.46875f - (segments - 1.0f) * gap) / segments);
    const float height = Round(ph * 0.010416667f);
    const float border = Border(ph);
    // Uses the rounded segment width, so the bar stays centred even when rounding made it slightly
    // wider or narrower than planned.
    const float left =
        Round((c.w * 0.5f + c.x) * frame.width - (segments * w + (segments - 1.0f) * gap) * 0.5f);
    const float top = Round((c.h * position + c.y) * frame.height);
    const std::uint32_t colour = SlotColours[slot];
    // Dims only the outline: an alpha of 255 becomes 204, while the colour's lower three bytes
    // stay the same.
    const auto alpha = static_cast<std::uint32_t>(Round(static_cast<float>(colour >> 24) * 0.8f));
    const std::uint32_t frameColour = (alpha << 24) | (colour & 0x00ffffffu);
    const PlayerRecord& player = snapshot.players[slot];
    const float steps = snapshot.rules.sectionSteps;
    for (std::uint16_t i = 0; i < n; ++i) {
        const float x = left + static_cast<float>(i) * (w + gap);
        Append(layout, x, top, w, height, frameColour);
        const float innerW = w - 2.0f * border;
        const float innerH = height - 2.0f * border;
        Append(layout, x + border, top + border, innerW, innerH, InnerColour);
        // At checkpoint 2 with half the section steps done, segments 0 and 1 are full, segment 2
        // is half full and the rest stay empty. A finished player fills them all, whatever the
        // checkpoint says.
        float fill = 0.0f;
        if (player.finished || i < player.checkpoint)
            fill = 1.0f;
        else if (i == player.checkpoint && steps > 0.0f)
            fill = std::clamp(static_cast<float>(player.sectionProgress) / steps, 0.0f, 1.0f);
        if (fill > 0.0f)
            Append(layout, x + border, top + border, innerW * fill, innerH, colour);
    }
}

void LayOutRaceHud(const RaceTracker& tracker, bool solo, const HudFrame& frame, HudLayout& layout) {
    // The caller reuses one layout, so the count and flags must be reset before any early return;
    // old rectangles past the count are ignored.
    layout.count = 0;
    layout.loadingText = false;
    layout.trapText = false;
    if (!tracker.Active())
        return;
    const RaceSnapshot& snapshot = tracker.Snapshot();
    if (snapshot.phase == RacePhase::Loading) {
        layout.loadingText = !solo;
        return;
    }
    LayOutProgressBar(tracker, tracker.Slot(), BarTop, frame, layout);
    if (solo)
        return;
    // One minus the slot gives the other of the two players. A local slot above 1 would wrap to a
    // large number, which LayOutProgressBar turns away.
    LayOutProgressBar(tracker, static_cast<std::uint8_t>(1 - tracker.Slot()), OpponentBarTop, frame, layout);
    LayOutMarkers(tracker, frame, layout);
    // Compares against the snapshot's time, not the local clock, so the warning ends only when a
    // newer snapshot reaches the tracker.
    layout.trapText = !tracker.IsOver() && snapshot.phase == RacePhase::Racing &&
                      snapshot.serverTimeMs < tracker.WarningEnd();
}

void RaceHud(const UI::DrawContext& context) {
    const HudFrame frame = FrameOf(context);
    static HudLayout layout;
    LayOutRaceHud(CurrentRaceTracker(), SoloRaceActive(), frame, layout);
    DrawRects(context, frame, layout);
    if (layout.loadingText)
        DrawHudText(context, LoadingText(), {0.0f, 0.0f, 1.0f, 1.0f});
    // The band starts at 12.5 percent of the canvas height, just below the marker row.
    if (layout.trapText)
        DrawHudText(context, TrapText(), {0.0f, 0.125f, 1.0f, 0.05f});
}

} // namespace Engine::Multiplayer
