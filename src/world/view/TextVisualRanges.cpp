/*
 * Works out which glyphs of a line a timed effect covers, and rescales glyph rectangles when the
 * picture size changes. An effect's start and count codes are plain numbers or negative codes that
 * stand for the line's shown part or a marked glyph; ResolveRange turns them into an index and a
 * count within the line. RescaleGlyphs scales from a snapshot taken at the first change of size,
 * and ResetLayout drops that snapshot before new text comes in.
 */
#include "core/config/VideoSettings.h"
#include "world/view/TextVisuals.h"

#include <algorithm>
#include <cmath>

namespace Engine::World {

namespace {

// The marker code a start or count code below -9 names.
std::uint32_t NamedMarker(std::int32_t code) {
    // For these codes 6 - code is at least 16: -10 gives marker 0, -11 gives 1 and -25 gives 15.
    // The 64-bit step keeps the lowest code from overflowing.
    return static_cast<std::uint32_t>(((6 - static_cast<std::int64_t>(code)) % 16 + 16) % 16);
}

// The index of the line's first glyph with the marker code, or the glyph count.
std::uint64_t FirstMarked(const TextVisual::Line& line, std::uint32_t marker) {
    for (std::size_t i = 0; i < line.glyphs.size(); ++i)
        if (((line.glyphs[i].code >> 16) & 0xF) == marker)
            return i;
    return line.glyphs.size();
}

std::uint16_t ClampSize(std::uint32_t value) {
    return static_cast<std::uint16_t>(std::clamp<std::uint32_t>(value, 1, 65535));
}

// x takes the lowest 16 bits, then y, width and height. The unsigned casts keep a negative field
// from spreading its sign bits over the ones above it.
std::uint64_t PackRect(const TextVisual::Glyph& g) {
    return static_cast<std::uint64_t>(static_cast<std::uint16_t>(g.x)) |
           static_cast<std::uint64_t>(static_cast<std::uint16_t>(g.y)) << 16 |
           static_cast<std::uint64_t>(static_cast<std::uint16_t>(g.width)) << 32 |
           static_cast<std::uint64_t>(static_cast<std::uint16_t>(g.height)) << 48;
}

std::int16_t RectField(std::uint64_t packed, int field) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(packed >> (16 * field)));
}

// Calls f on every glyph: lines 0 to 63, then the glyph buffer.
template <typename F> void ForEachGlyph(TextVisual& text, F&& f) {
    for (TextVisual::Line& line : text.lines)
        for (TextVisual::Glyph& g : line.glyphs)
            f(g);
    for (TextVisual::Glyph& g : text.glyphs)
        f(g);
}

} // namespace

// A marker code starts behind the marked glyph: a marker at 4 gives 5. Code -2 takes the line's
// current index, and other codes are the index itself. A result outside the line, as with a
// missing marker, becomes the glyph count, which makes the range empty.
std::uint64_t TextVisual::ResolveLineIndex(const Line& line, std::int32_t startCode) {
    const std::int64_t n = static_cast<std::int64_t>(line.glyphs.size());
    std::int64_t first;
    if (startCode < -9)
        first = static_cast<std::int64_t>(FirstMarked(line, NamedMarker(startCode))) + 1;
    else if (startCode == -2)
        first = line.currentIndex;
    else
        first = startCode;
    if (first < 0 || first >= n)
        first = n;
    return static_cast<std::uint64_t>(first);
}

// Begins with the rest of the line and shortens it only if the code fits. With 10 glyphs and first
// 5, code 3 gives 3, while 0 and 8 both give 5. A marker code stops before the marked glyph, and
// -2 stops at currentIndex + shownLength.
std::uint64_t TextVisual::ResolveLineCount(const Line& line, std::uint64_t firstIndex,
                                           std::int32_t countCode) {
    const auto first = static_cast<std::int64_t>(firstIndex);
    std::int64_t count = static_cast<std::int64_t>(line.glyphs.size()) - first;
    if (count < 0)
        return 0;
    if (countCode < -9) {
        const std::int64_t f = static_cast<std::int64_t>(FirstMarked(line, NamedMarker(countCode)));
        if (f >= first)
            count = f - first;
    } else {
        const std::int64_t f = countCode == -2
                                   ? static_cast<std::int64_t>(line.shownLength) + line.currentIndex - first
                                   : countCode;
        if (f > 0 && f <= count)
            count = f;
    }
    return static_cast<std::uint64_t>(count);
}

TextVisual::Range TextVisual::ResolveRange(const TextVisual& text, const TimedEffect& effect) {
    if (effect.line >= static_cast<std::uint32_t>(LineCount))
        return {};
    const Line& line = text.lines[effect.line];
    const std::uint64_t first = ResolveLineIndex(line, effect.startCode);
    return {first, ResolveLineCount(line, first, effect.countCode), (line.flags & EffectsDisabled) == 0};
}

float TextVisual::EffectProgress(const TimedEffect& effect) {
    // The negated test also catches NaN; such an effect counts as finished and nothing is divided
    // by zero.
    if (!(effect.duration > 0.0f))
        return 1.0f;
    return std::clamp(effect.timer / effect.duration, 0.0f, 1.0f);
}

// The last effect moves into slot n, so a loop over the effects has to look at n again.
void TextVisual::RemoveEffect(TextVisual& text, std::uint64_t n) {
    if (n >= text.effectCount)
        return;
    --text.effectCount;
    if (n < text.effectCount)
        text.effects[n] = text.effects[text.effectCount];
}

std::int16_t TextVisual::RoundScaled(std::int16_t value, double factor) {
    const double scaled = std::round(static_cast<double>(value) * factor);
    // NaN fails this comparison too and becomes 0; other values are held to the 16-bit range.
    if (!(scaled > -32768.0))
        return std::isnan(scaled) ? 0 : -32768;
    return static_cast<std::int16_t>(std::min(scaled, 32767.0));
}

void TextVisual::RescaleGlyphs(TextVisual& text, std::uint32_t width, std::uint32_t height) {
    const std::uint16_t w = ClampSize(width);
    const std::uint16_t h = ClampSize(height);
    if (w == text.baseGlyphWidth && h == text.baseGlyphHeight)
        return;
    // An origWidth of 0 means there is no snapshot yet. Scaling from the snapshot keeps rounding
    // errors from adding up: x = 10 at width 640 becomes 20 at 1280 and later 13 (from 12.5) at
    // 800.
    if (text.origWidth == 0) {
        text.origWidth = text.baseGlyphWidth;
        text.origHeight = text.baseGlyphHeight;
        text.entries.clear();
        ForEachGlyph(text, [&](Glyph& g) { text.entries.push_back(PackRect(g)); });
    }
    const double sx = static_cast<double>(w) / std::max<std::uint16_t>(text.origWidth, 1);
    const double sy = static_cast<double>(h) / std::max<std::uint16_t>(text.origHeight, 1);
    std::size_t at = 0;
    // Entries are matched by position, so this walk must visit the glyphs in the same order as the
    // snapshot did.
    ForEachGlyph(text, [&](Glyph& g) {
        if (at >= text.entries.size())
            return; // glyphs added since the snapshot keep their rectangles
        const std::uint64_t s = text.entries[at++];
        g.x = RoundScaled(RectField(s, 0), sx);
        g.y = RoundScaled(RectField(s, 1), sy);
        g.width = RoundScaled(RectField(s, 2), sx);
        g.height = RoundScaled(RectField(s, 3), sy);
    });
    text.baseGlyphWidth = w;
    text.baseGlyphHeight = h;
}

void TextVisual::ResetLayout(TextVisual& text, vur::ziz::GameObject* object) {
    const Config::VideoSettings video = Config::CurrentVideoSettings();
    // Comes before the snapshot is dropped, since the rescale may still need it.
    if (video.width > 0 && video.height > 0)
        RescaleGlyphs(text, static_cast<std::uint32_t>(video.width), static_cast<std::uint32_t>(video.height));
    text.origWidth = 0;
    text.entries.clear();
    text.fontOwner = object;
    // No 8-bit page equals 0xFFFF, so the next font-aware layout looks the texture up again.
    text.fontPage = 0xFFFF;
    text.fontTexture = nullptr;
}

} // namespace Engine::World
