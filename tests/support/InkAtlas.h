// A bitmap font texture of 4-byte texels for the bitmap face's tests: glyph cells of one size side by side
// (row by row), each letter inked as a block that stands on a baseline at a chosen depth below the cell's
// top, as the first two games' font textures lie (larger rows higher on the screen: a cell's top edge is
// its larger V, word 4).
//
//   InkAtlas atlas(64, 32, 8, 16, 4);             // 8 x 16 cells, baseline 4 rows below each cell's top
//   atlas.Letter('A', 6).Letter('g', 4, 3).Blank(' ');
//   const Engine::Resource::Textures::Texture& font = atlas.Texture();
#pragma once

#include "resources/textures/Texture.h"

#include <cstdint>

namespace Karnwick::Testing {

class InkAtlas {
public:
    InkAtlas(std::uint32_t width, std::uint32_t height, std::uint32_t cellWidth, std::uint32_t cellHeight,
             std::uint32_t baselineDepth);

    // The next cell holds the letter: ink `rise` rows up from the baseline and `drop` rows below it, over
    // the cell's columns but the outer ones, with the given alpha.
    InkAtlas& Letter(std::uint8_t code, std::uint32_t rise, std::uint32_t drop = 0, std::uint8_t alpha = 255);
    // The next cell is a glyph without ink.
    InkAtlas& Blank(std::uint8_t code);
    // The same letter with its baseline at another depth below the cell top.
    InkAtlas& LetterAtDepth(std::uint8_t code, std::uint32_t depth, std::uint32_t rise);
    // The glyph entry's rectangle set as given (U and V edges).
    InkAtlas& Cell(std::uint8_t code, float left, float top, float right, float bottom);

    const Engine::Resource::Textures::Texture& Texture() const { return texture_; }
    Engine::Resource::Textures::Texture& Texture() { return texture_; }
    // The texture row of the next letter's baseline.
    std::uint32_t NextBaselineRow() const;

private:
    // The cell a new glyph takes: its left column and bottom row.
    void NextCell(std::uint32_t& left, std::uint32_t& bottom);
    void Ink(std::uint32_t left, std::uint32_t from, std::uint32_t to, std::uint8_t alpha);
    void Entry(std::uint8_t code, std::uint32_t left, std::uint32_t bottom);

    Engine::Resource::Textures::Texture texture_;
    std::uint32_t cellWidth_;
    std::uint32_t cellHeight_;
    std::uint32_t depth_;
    std::uint32_t next_ = 0;
};

} // namespace Karnwick::Testing
