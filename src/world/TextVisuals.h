// Text visuals: a game object that shows text in the world has a text visual (graphic object of type 10)
// as its visual's first graphic object. The record holds 64 lines of glyph entries laid out in 16-bit
// units on a 640 x 480 canvas and one glyph buffer that the renderers draw; the graphic-object loader
// makes it with its glyph capacity, and the text code fills lines and glyphs at run time.
#pragma once

#include "resources/GraphicObjects.h"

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
        std::uint8_t reserved[14] = {};
        std::uint16_t currentIndex = 0xFFFF;
        std::uint16_t shownLength = 0;
        std::uint32_t value = 0;
        std::vector<Glyph> glyphs;
    };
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

    TextVisual() : GraphicObject(Resource::GraphicTextVisual) {}
    std::uint32_t glyphCapacity = 0; // 0: the visual takes no text
    std::uint32_t value = 0;
    std::uint16_t baseGlyphWidth = 640;
    std::uint16_t baseGlyphHeight = 480;
    std::vector<std::uint64_t> entries;
    Line lines[LineCount];
    std::vector<Glyph> glyphs; // glyphCapacity entries: line 0's glyphs, then line 1's, ...
    std::uint8_t fontPage = 0;
    const void* fontTexture = nullptr;
    vur::ziz::GameObject* fontOwner = nullptr;
    TimedEffect effects[MaxTimedEffects];
    std::uint64_t effectCount = 0;
    std::vector<TimedEffect> drawCopies;
};

// Rebuilds the line entries of every live object whose first graphic object is a text visual, for a
// new window size.
void RebuildTextVisualEntries(std::int32_t width, std::int32_t height);

} // namespace Engine::World
