/*
 * Turns encoded text into coloured code points and those into positioned, wrapped lines.
 * LayoutLines splits the text into measured words, breaks them greedily to learn how many lines
 * are needed, then searches for a narrower width that still gives that many, which evens the lines
 * out. Only after that are glyphs placed. Measuring and placing use the same kerning and advance
 * rules, so the widths used for breaking match the drawn ones.
 */
#include "ui/subtitles/SubtitleDrawing.h"
#include "ui/subtitles/SubtitleFaceState.h"

#include "core/strings/Utf8.h"
#include "text/ActionPlaceholders.h"

#include <algorithm>

namespace Engine::Subtitles {
namespace {

// A run of characters from begin up to but not including end, as indices into the text; newLine
// records a line feed somewhere before it.
struct Word {
    std::size_t begin = 0;
    std::size_t end = 0;
    float width = 0.0f;
    bool newLine = false;
};

bool EndsWord(std::uint32_t codePoint) {
    return codePoint == ' ' || codePoint == '\t' || codePoint == '\n';
}

// The words of the text with their widths: the kerned advances of their glyphs.
void SplitWords(UI::TextFace& face, const ColouredText& text, std::vector<Word>& words) {
    words.clear();
    // A line feed is remembered until the next word, so several in a row act as one: "a", two line
    // feeds and "b" give two lines with no blank one between. Trailing ones have no effect.
    bool pendingNewLine = false;
    std::size_t i = 0;
    while (i < text.size()) {
        if (EndsWord(text[i].codePoint)) {
            pendingNewLine = pendingNewLine || text[i].codePoint == '\n';
            ++i;
            continue;
        }
        Word word;
        word.begin = i;
        word.newLine = pendingNewLine;
        pendingNewLine = false;
        // Starts invalid for each word, so kerning is not applied across a space.
        UI::GlyphInfo previous;
        for (; i < text.size() && !EndsWord(text[i].codePoint); ++i) {
            const UI::GlyphInfo glyph = face.Glyph(text[i].codePoint);
            // A character without a glyph adds no width, and its neighbours are kerned against
            // each other.
            if (glyph.valid == 0)
                continue;
            if (previous.valid != 0)
                word.width += face.Kerning(previous, glyph);
            word.width += glyph.advance;
            previous = glyph;
        }
        word.end = i;
        words.push_back(word);
    }
}

// The indices of the words that start lines when lines are at most `width` wide.
void BreakWords(const std::vector<Word>& words, float space, float width, std::vector<std::size_t>& starts) {
    starts.clear();
    float lineWidth = 0.0f;
    for (std::size_t k = 0; k < words.size(); ++k) {
        // With space 10 and width 100, words of 50, 40 and 30 start lines at 0 and 2: 50 + 10 + 40
        // just fits, and another 10 + 30 does not. A word wider than the limit is accepted as the
        // start of a line, and the next word then fails the test.
        if (starts.empty() || words[k].newLine || lineWidth + space + words[k].width > width) {
            starts.push_back(k);
            lineWidth = words[k].width;
        } else {
            lineWidth += space + words[k].width;
        }
    }
}

} // namespace

void AppendUtf8(std::string_view utf8, std::uint32_t colour, ColouredText& text) {
    std::size_t position = 0;
    while (position < utf8.size())
        text.push_back({static_cast<std::uint32_t>(Text::StepUtf8(utf8, position)), colour});
}

void AppendGlyphCodes(std::string_view codes, ColouredText& text) {
    const FaceState& state = Faces();
    const Config::FontSettings& settings = state.captionSettings ? *state.captionSettings : FontSettingsForLanguage();
    for (const char c : codes) {
        // Made unsigned before it is used as an index, since a plain char above 127 may be
        // negative.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 10)
            text.push_back({'\n', SubtitleTextColour});
        else if (byte >= 32 && !Text::ActionForGlyphCode(byte))
            text.push_back({settings.byteMap[byte], SubtitleTextColour});
    }
}

std::vector<TextLine> LayoutLines(UI::TextFace& face, const ColouredText& text, float maxWidth) {
    std::vector<TextLine> lines;
    LayoutLines(face, text, maxWidth, lines);
    return lines;
}

void LayoutLines(UI::TextFace& face, const ColouredText& text, float maxWidth, std::vector<TextLine>& lines) {
    // Scratch kept from call to call (main thread only): a frame's layout allocates nothing once grown.
    static std::vector<Word> words;
    static std::vector<std::size_t> starts;
    static std::vector<std::size_t> trial;
    SplitWords(face, text, words);
    std::size_t count = 0;
    if (!words.empty()) {
        const UI::GlyphInfo spaceGlyph = face.Glyph(' ');
        // A face without a space glyph gets a quarter of its pixel height, 10 pixels at height 40.
        const float space =
            spaceGlyph.valid != 0 ? spaceGlyph.advance : static_cast<float>(face.PixelHeight()) * 0.25f;
        BreakWords(words, space, maxWidth, starts);
        if (starts.size() >= 2) {
            // Binary search in which hi is a width known to give the original line count. For
            // words of 50, 40 and 30 with space 10 and maxWidth 100, 75 gives three lines and
            // raises lo, 87.5 gives two and lowers hi, and hi closes in on 80. The lines become 50
            // and 80 wide instead of 100 and 30.
            float lo = 0.0f;
            for (const Word& word : words)
                lo = std::max(lo, word.width);
            float hi = maxWidth;
            for (int step = 0; step < 8; ++step) {
                const float mid = (lo + hi) * 0.5f;
                BreakWords(words, space, mid, trial);
                if (trial.size() == starts.size())
                    hi = mid;
                else
                    lo = mid;
            }
            // The trial list belongs to the last width tried, which may have failed, so the words
            // are broken again at hi.
            BreakWords(words, space, hi, starts);
        }
        count = starts.size();
        // Only grows here, so that the glyph buffers of existing lines can be refilled.
        if (lines.size() < count)
            lines.resize(count);
        for (std::size_t n = 0; n < count; ++n) {
            const std::size_t last = n + 1 < count ? starts[n + 1] : words.size();
            TextLine& line = lines[n];
            line.glyphs.clear();
            float pen = 0.0f;
            for (std::size_t k = starts[n]; k < last; ++k) {
                if (k > starts[n])
                    pen += space;
                // Repeats the steps of SplitWords; a change to one must be made in the other, or
                // lines come out wider or narrower than the breaking assumed.
                UI::GlyphInfo previous;
                for (std::size_t i = words[k].begin; i < words[k].end; ++i) {
                    const UI::GlyphInfo glyph = face.Glyph(text[i].codePoint);
                    if (glyph.valid == 0)
                        continue;
                    if (previous.valid != 0)
                        pen += face.Kerning(previous, glyph);
                    line.glyphs.push_back({glyph, pen, text[i].colour});
                    pen += glyph.advance;
                    previous = glyph;
                }
            }
            // The pen after the last advance, which Draw uses to centre the line.
            line.width = pen;
        }
    }
    // Lines past the count are dropped; their capacity goes with them only when the block shrinks.
    lines.resize(count);
}

} // namespace Engine::Subtitles
