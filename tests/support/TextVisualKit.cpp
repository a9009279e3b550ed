/*
 * Gives a test a world object whose text visual is a member of the fixture, and helpers to fill
 * its lines with glyphs.
 */
#include "support/TextVisualKit.h"

#include "render/ObjectVisual.h"
#include "world/objects/GameObject.h"

namespace Karnwick::Testing {

using Engine::World::TextVisual;

TextObject::TextObject(WorldBuilder& world, std::uint32_t capacity)
    : object(world.Object(vur::ziz::ObjectFlags::Hierarchy | vur::ziz::ObjectFlags::Visual).Get()) {
    visual.glyphCapacity = capacity;
    visual.glyphs.resize(capacity);
    object.visual->graphicTree = &visual;
}

TextObject::~TextObject() {
    // The visual is destroyed with this fixture, so the object must not keep pointing at it.
    object.visual->graphicTree = nullptr;
}

void TextObject::SetGlyphs(int line, std::initializer_list<TextVisual::Glyph> glyphs) {
    visual.lines[line].glyphs.assign(glyphs);
    visual.lines[line].shownLength = static_cast<std::uint16_t>(glyphs.size());
    visual.lines[line].currentIndex = 0;
    TextVisual::SyncGlyphBuffer(visual);
}

TextVisual::Glyph MarkedGlyph(std::uint32_t marker, std::int16_t x, std::int16_t y, std::int16_t width,
                              std::int16_t height) {
    TextVisual::Glyph g;
    // Only the marker's low four bits are kept, in bits 16 to 19 above the character: marker 0x12
    // gives 0x20061.
    g.code = (marker & 0xF) << 16 | 'a';
    g.x = x;
    g.y = y;
    g.width = width;
    g.height = height;
    return g;
}

} // namespace Karnwick::Testing
