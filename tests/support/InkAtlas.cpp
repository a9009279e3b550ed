/*
 * Builds a font texture in memory by handing out equal cells from row 0 upwards, inking a block in
 * each and writing the matching glyph entry. The letter and blank calls share one running cell
 * counter, so the order of calls decides where each glyph lies. Texels start fully transparent,
 * and only inked ones turn white with the chosen alpha.
 */
#include "support/InkAtlas.h"

#include <stdexcept>

namespace Karnwick::Testing {

InkAtlas::InkAtlas(std::uint32_t width, std::uint32_t height, std::uint32_t cellWidth,
                   std::uint32_t cellHeight, std::uint32_t baselineDepth)
    : cellWidth_(cellWidth), cellHeight_(cellHeight), depth_(baselineDepth) {
    texture_.width = width;
    texture_.height = height;
    texture_.pixelKind = Engine::Resource::Textures::PixelsColour32;
    texture_.pixels.assign(std::size_t{width} * height * 4, 0);
    texture_.font.valid = 1;
}

void InkAtlas::NextCell(std::uint32_t& left, std::uint32_t& bottom) {
    // The texture must be at least one cell wide. With 64 columns and 8 x 16 cells there are 8 per
    // row, so the ninth glyph starts at column 0, row 16.
    const std::uint32_t perRow = texture_.width / cellWidth_;
    left = next_ % perRow * cellWidth_;
    bottom = next_ / perRow * cellHeight_;
    // Checked before the counter moves, so a failed call takes no cell.
    if (bottom + cellHeight_ > texture_.height)
        throw std::length_error("InkAtlas: no cell left");
    ++next_;
}

// Takes no cell, and uses the constructor's depth, so it does not describe a LetterAtDepth glyph.
std::uint32_t InkAtlas::NextBaselineRow() const {
    const std::uint32_t perRow = texture_.width / cellWidth_;
    return next_ / perRow * cellHeight_ + cellHeight_ - depth_;
}

// Rows run from `from` up to but not including `to`; the first and last columns stay clear, so an
// 8-wide cell gets 6 inked columns.
void InkAtlas::Ink(std::uint32_t left, std::uint32_t from, std::uint32_t to, std::uint8_t alpha) {
    for (std::uint32_t row = from; row < to; ++row)
        for (std::uint32_t column = left + 1; column + 1 < left + cellWidth_; ++column) {
            std::uint8_t* texel = texture_.pixels.data() + (std::size_t{row} * texture_.width + column) * 4;
            texel[0] = texel[1] = texel[2] = 0xFF;
            texel[3] = alpha;
        }
}

void InkAtlas::Entry(std::uint8_t code, std::uint32_t left, std::uint32_t bottom) {
    Engine::Resource::Textures::FontGlyph& glyph = texture_.font.glyphs[code];
    glyph.defined = 1;
    glyph.left = static_cast<float>(left) / static_cast<float>(texture_.width);
    glyph.right = static_cast<float>(left + cellWidth_) / static_cast<float>(texture_.width);
    // Row 0 is the low edge, so top receives the smaller V and bottom the larger.
    glyph.top = static_cast<float>(bottom) / static_cast<float>(texture_.height);
    glyph.bottom = static_cast<float>(bottom + cellHeight_) / static_cast<float>(texture_.height);
    glyph.advance = static_cast<float>(cellWidth_);
    glyph.height = static_cast<float>(cellHeight_);
}

InkAtlas& InkAtlas::Letter(std::uint8_t code, std::uint32_t rise, std::uint32_t drop, std::uint8_t alpha) {
    std::uint32_t left = 0, bottom = 0;
    NextCell(left, bottom);
    // In the first 16-row cell with depth 4 the baseline is row 12; rise 4 and drop 3 ink rows 9
    // to 15. A rise no larger than the depth keeps the ink inside the cell.
    const std::uint32_t baseline = bottom + cellHeight_ - depth_;
    Ink(left, baseline - drop, baseline + rise, alpha);
    Entry(code, left, bottom);
    return *this;
}

InkAtlas& InkAtlas::LetterAtDepth(std::uint8_t code, std::uint32_t depth, std::uint32_t rise) {
    std::uint32_t left = 0, bottom = 0;
    NextCell(left, bottom);
    const std::uint32_t baseline = bottom + cellHeight_ - depth;
    Ink(left, baseline, baseline + rise, 255);
    Entry(code, left, bottom);
    return *this;
}

InkAtlas& InkAtlas::Blank(std::uint8_t code) {
    std::uint32_t left = 0, bottom = 0;
    NextCell(left, bottom);
    Entry(code, left, bottom);
    return *this;
}

// Takes no cell and inks nothing; advance and height keep their earlier values.
InkAtlas& InkAtlas::Cell(std::uint8_t code, float left, float top, float right, float bottom) {
    Engine::Resource::Textures::FontGlyph& glyph = texture_.font.glyphs[code];
    glyph.defined = 1;
    glyph.left = left;
    glyph.top = top;
    glyph.right = right;
    glyph.bottom = bottom;
    return *this;
}

} // namespace Karnwick::Testing
