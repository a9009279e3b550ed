// TrueType text runs: a single-byte menu text laid out in pixels of a text face as lines of placed glyphs
// and gamepad icons, and drawn centred on a point with a one-pass drop shadow (icons only in the main
// pass). The game frame redraws the captured tutorial texts with them. Main thread only.
#pragma once

#include "core/UIFrame.h"
#include "ui/faces/TextFace.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace Engine::UI {

// One placed element of a line: a glyph, or a gamepad icon (design size and atlas rectangle).
struct RunGlyph {
    GlyphInfo glyph;
    float iconWidth = 0.0f;
    float iconHeight = 0.0f;
    float u0 = 0.0f;
    float v0 = 0.0f;
    float u1 = 0.0f;
    float v1 = 0.0f;
    std::uint8_t icon = 0;
    float penX = 0.0f; // pixels from the line's start
};

struct TextRun {
    std::vector<RunGlyph> glyphs;
    float width = 0.0f; // the pen after the last element
};

struct TextRunStyle {
    float shadowOffset = 0.0f;
    float firstLineY = 0.0f; // baseline of the first line
    std::span<const TextRun> lines;
    float centreX = 0.0f;
    TextFace* face = nullptr;
    float iconCentreOffset = 0.0f; // from a line's baseline to its icons' centre
    float frameWidth = 0.0f;
    float frameHeight = 0.0f;
    std::uint32_t textColour = 0xFFFFFFFFu;
    Render::UIFrame::DrawState atlas; // the face's atlas, taken after the final layout
    std::uint32_t shadowColour = 0xFF000000u;
    float lineAdvance = 0.0f;
};

// Lays the text out into `lines` (at least one line; entries past the returned count keep their lists for
// the next call): a line feed starts a line, an action placeholder with a gamepad icon is an icon element
// as wide as the face's pixel height times the icon's aspect and a tenth, other bytes from 32 are glyphs
// of their code point, kerned against the previous glyph.
std::size_t LayoutTextRuns(TextFace& face, std::string_view text, std::vector<TextRun>& lines);
// Appends the shadow pass (glyphs offset by the shadow offset) and the main pass (glyphs and icons).
void DrawTextRuns(Render::UIFrame& frame, const TextRunStyle& style);

} // namespace Engine::UI
