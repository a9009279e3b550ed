// Text visuals: a game object that shows text in the world has a text visual (graphic object of type 10)
// as its visual's first graphic object. The record holds 64 lines of glyph entries laid out in 16-bit
// units on a 640 x 480 canvas and one glyph buffer that the renderers draw; the graphic-object loader
// makes it with its glyph capacity, and the text code fills lines and glyphs at run time.
//
// A line is set from a text with a small markup: a backslash starts a sequence. \n breaks the line, \-
// places the next glyph before the line's start, \d<k> inserts substitution string k (0-7) and \u<c>
// writes glyph 247; the sequences with a number run to the next backslash: \m<n> mode of the next glyph,
// \c<hex> colour, \x \y \w \h<decimal> position and size scales, \p<n> font page of the next glyph,
// \P<n> font page from here on, \a<n> one glyph of character n.
#pragma once

#include "resources/GraphicObjects.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World {

struct TextVisual : Resource::GraphicObject {
    struct Glyph {
        std::uint32_t code = 0; // bits 0-7 the character, 8-15 the font page, 16-19 the mode
        std::int16_t x = 0, y = 0, width = 0, height = 0;
        std::uint32_t colour = 0xFFFFFFFF;
    };
    struct Line {
        std::uint16_t flags = 0;
        std::uint16_t start = 0;
        std::uint16_t count = 0;
        std::int16_t alignment = 0; // bits 0-1 horizontal, 2-3 vertical: 1 centre, 2 right or bottom
        float x = 0.0f;             // the text's place on the screen, in fractions of its size
        float y = 0.0f;
        std::uint16_t currentIndex = 0xFFFF;
        std::uint16_t shownLength = 0;
        std::uint32_t value = 0;
        std::vector<Glyph> glyphs;
        std::uint8_t source[12] = {}; // a script value kept with the line
        float depth = 0.0f;           // the depth layer its quads are drawn at
    };
    // Glyph code bits.
    static constexpr std::uint32_t LineBreak = 0x400000;
    static constexpr std::uint32_t BeforeStart = 0x10000000;
    static constexpr std::uint32_t ExplicitX = 0x20000000;
    // Line flags.
    static constexpr std::uint16_t FontAwareLayout = 0x10;
    static constexpr std::uint16_t NoAutomaticLayout = 0x200;

    struct TimedEffect {
        std::uint32_t kind = 0;
        std::uint32_t line = 0;
        std::int32_t startCode = 0;
        std::int32_t countCode = 0;
        std::uint8_t visible = 0;
        float duration = 0.0f;
        float timer = 0.0f;
    };
    static constexpr int LineCount = 64;
    static constexpr int MaxTimedEffects = 32;

    // A text effect that scripts add, change and remove by id: 17 words, the kind (0-6), the id, the
    // group, two integers, the two flag bytes (bytes 0 and 1 of word 5), then the parameter words by code.
    // The running list holds entries of the same form (word 1 an effect id, word 2 a group).
    struct ScriptEffect {
        static constexpr int KindWord = 0;
        static constexpr int IdWord = 1;
        static constexpr int GroupWord = 2;
        static constexpr int FlagWord = 5;
        std::uint32_t words[17] = {};
        std::uint8_t& FlagByte(int i) { return reinterpret_cast<std::uint8_t*>(&words[FlagWord])[i]; }
    };
    static_assert(sizeof(ScriptEffect) == 68);
    static constexpr int MaxScriptEffects = 32;

    TextVisual() : GraphicObject(Resource::GraphicTextVisual) {}
    std::uint32_t glyphCapacity = 0; // 0: the visual takes no text
    std::int32_t textCount = 0;       // one more than the highest line a text was set on
    std::uint16_t baseGlyphWidth = 640;
    std::uint16_t baseGlyphHeight = 480;
    // The rescale snapshot: every glyph's x, y, width and height (4 x i16, x in the low bits) at the size
    // origWidth x origHeight, lines 0 to 63 first, then the glyph buffer. origWidth 0: no snapshot.
    std::vector<std::uint64_t> entries;
    std::uint16_t origWidth = 0;
    std::uint16_t origHeight = 0;
    Line lines[LineCount];
    std::vector<Glyph> glyphs; // glyphCapacity entries: line 0's glyphs, then line 1's, ...
    std::uint16_t fontPage = 0; // 0xFFFF: none resolved since the last layout reset
    const void* fontTexture = nullptr;
    vur::ziz::GameObject* fontOwner = nullptr;
    TimedEffect effects[MaxTimedEffects];
    std::uint64_t effectCount = 0;
    std::vector<TimedEffect> drawCopies;
    ScriptEffect scriptEffects[MaxScriptEffects];
    std::uint32_t scriptEffectCount = 0;
    std::vector<ScriptEffect> runningEffects;
    // The renderer's cleared-world-frame count when the text was last drawn (a text draws once a frame).
    std::uint32_t lastDrawnFrame = 0xFFFFFFFFu;

    struct Escape {
        enum Kind {
            None,
            LineBreak,
            Mode,
            Colour,
            XScale,
            YScale,
            WidthScale,
            HeightScale,
            Page,
            PersistentPage,
            Character,
            BeforeStart,
            Substitution,
            BindingGlyph,
            Truncated
        };
        Kind kind = None;
        std::size_t length = 0; // characters consumed, the backslash included
        std::uint32_t value = 0;
        float scale = 0.0f;
    };

    // The object's text visual: its visual's first graphic object when that is one (flag 0x4000 set).
    static TextVisual* Of(vur::ziz::GameObject* object);
    // Sets one line (0-63) of the object's text visual from a text; false without a text, an object with
    // a text visual that takes text, or for another line.
    static bool SetLine(vur::ziz::GameObject* object, int line, const char* text);
    // Glyph ranges, effect timing and screen rescaling (TextVisualRanges.cpp).
    struct Range {
        std::uint64_t first = 0;
        std::uint64_t count = 0;
        bool enabled = false;
    };
    // Line flags that keep a line's effects from running.
    static constexpr std::uint16_t EffectsDisabled = 0x0C00;
    // The glyphs of the effect's line it acts on. Start and count codes: -2 the line's current state,
    // below -9 up to the first glyph of marker code (6 - code) mod 16; a line past 63 gives an empty range.
    static Range ResolveRange(const TextVisual& text, const TimedEffect& effect);
    // The glyph index a start code names in a line (-2 the current index, below -9 the glyph after the
    // first of marker (6 - code) mod 16); the glyph count when out of range.
    static std::uint64_t ResolveLineIndex(const Line& line, std::int32_t startCode);
    // The glyphs a count code takes from first (-2 the rest of the visible text, below -9 up to the first
    // glyph of a marker); the rest of the line for a count that is not positive or passes its end.
    static std::uint64_t ResolveLineCount(const Line& line, std::uint64_t first, std::int32_t countCode);
    // The texture of a font page: the page's material of the font owner's visual (one material, or a list
    // whose entry page is, entry 0 for a page past its end), its first layer's texture; null when missing.
    static const void* FontPageTexture(const TextVisual& visual, std::uint32_t page);
    // The first texture of the font page's material in the image record of the owner's visual (a list
    // gives its item of the page, item 0 past its end); null without one.
    static const void* FontPageTexture(const vur::ziz::GameObject* owner, std::uint32_t page);
    // Elapsed over duration in 0..1; 1 without a duration.
    static float EffectProgress(const TimedEffect& effect);
    // Drops effect n (below the count): the last effect takes its place.
    static void RemoveEffect(TextVisual& text, std::uint64_t n);
    // Rescales every glyph rectangle from the snapshot (taken on the first call after a layout) to a screen
    // of width x height, each clamped to 1..65535; nothing when the size is the current layout size.
    static void RescaleGlyphs(TextVisual& text, std::uint32_t width, std::uint32_t height);
    // Before a line is laid out anew: glyphs to the current video size, the snapshot dropped, the font
    // page state reset with the object as the font owner.
    static void ResetLayout(TextVisual& text, vur::ziz::GameObject* object);
    // round(value x factor), halves away from zero, saturated to 16 bits.
    static std::int16_t RoundScaled(std::int16_t value, double factor);
    static void LayoutLine(TextVisual& visual, int line, std::int32_t start);
    static void SyncGlyphBuffer(TextVisual& visual);
    static void SyncLinesFromBuffer(TextVisual& visual);
    // The glyphs ParseText writes for the whole text.
    static std::size_t CountGlyphs(const char* text);
    // Writes at most count glyphs of the text; returns the number of glyphs the text makes (written or
    // not). A null destination writes nothing.
    static std::size_t ParseText(const TextVisual& visual, Glyph* destination, const char* text,
                                 std::size_t count, float widthScale, float heightScale);
    // The sequence that starts at a backslash.
    static Escape ParseEscape(const char* text);
    static std::size_t GlyphsBeforeLine(const TextVisual& visual, int line);
    static void ResizeLineInBuffer(TextVisual& visual, int line, std::size_t oldCount, std::size_t newCount);
    // Advances the timed effects by a step; drops those that ran out and toggles the blinking ones.
    static void AdvanceTimedEffects(TextVisual& visual, float stepSeconds);

    // Substitution slots 0-7 (at most 31 characters each), all empty at the engine core's set-up.
    static const char* SubstitutionString(int slot);
    static void SetSubstitutionString(int slot, const char* text);
    static void ClearSubstitutionStrings();
};

// Rescales the glyphs of every live object whose first graphic object is a text visual to a new window
// size.
void RebuildTextVisualEntries(std::int32_t width, std::int32_t height);

} // namespace Engine::World
