// A game object of a test world whose visual shows a text visual of a glyph capacity, and the helpers that
// fill its lines with glyphs directly.
#pragma once

#include "world/view/TextVisuals.h"

#include "support/WorldBuilder.h"

#include <cstdint>
#include <initializer_list>

namespace Karnwick::Testing {

struct TextObject {
    TextObject(WorldBuilder& world, std::uint32_t capacity);
    ~TextObject();
    TextObject(const TextObject&) = delete;
    TextObject& operator=(const TextObject&) = delete;

    // Sets line n's glyphs from their rectangles (x, y, width, height), marker code 0, and copies the lines
    // into the glyph buffer.
    void SetGlyphs(int line, std::initializer_list<Engine::World::TextVisual::Glyph> glyphs);

    Engine::World::TextVisual visual;
    vur::ziz::GameObject& object;
};

// The glyph of a rectangle with a marker code.
Engine::World::TextVisual::Glyph MarkedGlyph(std::uint32_t marker, std::int16_t x = 0, std::int16_t y = 0,
                                             std::int16_t width = 0, std::int16_t height = 0);

} // namespace Karnwick::Testing
