// A font read by FreeType, the text tests' independent oracle of what stb_truetype reads: metrics,
// advances, glyph boxes and kerning in font units, scaled as the TrueType face scales them (pixel height
// over ascent minus descent). Header only: the test program links FreeType, the support library does not.
//
//   const FreeTypeFont oracle(ReadFontFile(DejaVuSansPath()));
//   oracle.Advance(U'A', 24);   // pixels at a 24-pixel height
#pragma once

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <vector>

namespace Karnwick::Testing {

class FreeTypeFont {
public:
    explicit FreeTypeFont(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {
        EXPECT_EQ(FT_Init_FreeType(&library_), 0);
        EXPECT_EQ(FT_New_Memory_Face(library_, bytes_.data(), static_cast<FT_Long>(bytes_.size()), 0, &face_),
                  0);
    }
    ~FreeTypeFont() {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    FreeTypeFont(const FreeTypeFont&) = delete;
    FreeTypeFont& operator=(const FreeTypeFont&) = delete;

    // Font units from the lowest descent to the highest ascent.
    int Units() const { return face_->ascender - face_->descender; }
    int AscentUnits() const { return face_->ascender; }
    float Scale(int pixels) const { return static_cast<float>(pixels) / static_cast<float>(Units()); }
    float Ascent(int pixels) const { return static_cast<float>(face_->ascender) * Scale(pixels); }
    float Descent(int pixels) const { return static_cast<float>(-face_->descender) * Scale(pixels); }
    float Advance(std::uint32_t codePoint, int pixels) const {
        return static_cast<float>(AdvanceUnits(codePoint)) * Scale(pixels);
    }
    float Kerning(std::uint32_t a, std::uint32_t b, int pixels) const {
        return static_cast<float>(KerningUnits(a, b)) * Scale(pixels);
    }
    int AdvanceUnits(std::uint32_t codePoint) const {
        EXPECT_EQ(FT_Load_Char(face_, codePoint, FT_LOAD_NO_SCALE), 0);
        return static_cast<int>(face_->glyph->advance.x);
    }
    int KerningUnits(std::uint32_t a, std::uint32_t b) const {
        FT_Vector kerning{};
        EXPECT_EQ(FT_Get_Kerning(face_, FT_Get_Char_Index(face_, a), FT_Get_Char_Index(face_, b),
                                 FT_KERNING_UNSCALED, &kerning),
                  0);
        return static_cast<int>(kerning.x);
    }
    // The outline's box in font units, y up.
    struct Box {
        int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    };
    Box GlyphBox(std::uint32_t codePoint) const {
        EXPECT_EQ(FT_Load_Char(face_, codePoint, FT_LOAD_NO_SCALE), 0);
        const FT_Glyph_Metrics& m = face_->glyph->metrics;
        return {static_cast<int>(m.horiBearingX), static_cast<int>(m.horiBearingY - m.height),
                static_cast<int>(m.horiBearingX + m.width), static_cast<int>(m.horiBearingY)};
    }

private:
    std::vector<std::uint8_t> bytes_;
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

} // namespace Karnwick::Testing
