// The subtitles on screen: a Unicode text face chosen for the text language (a configured TrueType font,
// else the second game's menu font when it shows every character the subtitles use, else the system's
// fonts), and once per frame the active cues and the texts captured for subtitle-style drawing (capture
// slot 0: the second game's subtitle-keyed world texts and movie captions, in their own face) drawn as
// centred, word-wrapped and balanced blocks near the bottom of the screen over an optional backdrop.
// Main thread only.
#pragma once

#include "core/UIFrame.h"
#include "core/config/FontSettings.h"
#include "ui/faces/TextFace.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Subtitles {

inline constexpr std::uint32_t SubtitleTextColour = 0xFFF0F0F0u;
inline constexpr std::uint32_t SpeakerColour = 0xFFECC478u;

struct ColouredChar {
    std::uint32_t codePoint = 0;
    std::uint32_t colour = 0; // ARGB
};
using ColouredText = std::vector<ColouredChar>;

struct PlacedGlyph {
    UI::GlyphInfo glyph;
    float pen = 0.0f; // pixels from the line start
    std::uint32_t colour = 0;
};

struct TextLine {
    std::vector<PlacedGlyph> glyphs;
    float width = 0.0f; // pixels
};

// One cue or captured text as Draw lays it out.
struct TextBlock {
    UI::TextFace* face = nullptr;
    ColouredText text;
    float alpha = 1.0f;
    std::vector<TextLine> lines;
};

// Rebuilds the faces for the current text language (start-up, a language switch).
void ReloadFont();
// Destroys both faces and forgets the caption settings; capture slot 0 loses its redraw flag.
void DestroyFonts();
// Draws the captured texts of slot 0 (consuming them) and the active cues into the frame.
void Draw(Render::UIFrame& frame);

// The face of the language's "subtitles" font file; none (warned when the file is missing) without one.
std::unique_ptr<UI::TextFace> LoadConfiguredFace(std::string_view language);
// The font settings of the current text language's display name, else of its name, else the defaults.
const Config::FontSettings& FontSettingsForLanguage();
// The glyph code that shows the code point in a bitmap menu font under these settings: the lowest byte
// from 32 up whose code page entry is that code point and that is no action placeholder.
std::optional<std::uint8_t> BitmapGlyphCode(const Config::FontSettings& settings, std::uint32_t codePoint);

// UTF-8 decoded into the text in one colour; a malformed sequence gives U+FFFD and moves on by one byte.
void AppendUtf8(std::string_view utf8, std::uint32_t colour, ColouredText& text);
// A menu-coded text through the caption settings' code page: LF kept, placeholders and control bytes
// dropped, in the subtitle colour.
void AppendGlyphCodes(std::string_view codes, ColouredText& text);
// The text broken into lines of at most maxWidth pixels (a word wider stands alone) and balanced so that
// its lines have about equal widths; a line feed always starts a new line.
std::vector<TextLine> LayoutLines(UI::TextFace& face, const ColouredText& text, float maxWidth);
// The same into `lines`, reusing the capacity of the lines it holds.
void LayoutLines(UI::TextFace& face, const ColouredText& text, float maxWidth, std::vector<TextLine>& lines);

} // namespace Engine::Subtitles
