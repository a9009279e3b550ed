// One TrueType or OpenType font (the first font of a collection) set up by stb_truetype after its file
// passed the font checks: code point lookup, metrics, kerning and glyph coverage at a scale.
#pragma once

#include "ui/faces/FontChecks.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Engine::UI {

class TrueTypeFont {
public:
    // None when the bytes hold no usable font.
    static std::unique_ptr<TrueTypeFont> Load(std::vector<std::uint8_t> bytes);
    // The whole file; empty when it cannot be read or is larger than a font file may be.
    static std::vector<std::uint8_t> ReadFile(const std::string& path);
    ~TrueTypeFont();
    TrueTypeFont(const TrueTypeFont&) = delete;
    TrueTypeFont& operator=(const TrueTypeFont&) = delete;

    // The scale of a pixel height: the height over the font's ascent minus descent.
    void SetPixelHeight(int pixels);
    float Scale() const { return scale_; }

    // The glyph of a code point; 0 when the font has none or its outline failed the checks.
    int FindGlyph(std::uint32_t codePoint) const;
    // In font units.
    int AdvanceWidth(int glyph) const;
    struct Box {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    // The glyph's pixel box at the scale: floor of left and top, ceiling of right and bottom, y down.
    Box BitmapBox(int glyph) const;
    // Draws the glyph's coverage at the scale into a width x height buffer (row stride width).
    void Render(int glyph, std::uint8_t* coverage, int width, int height) const;
    struct VerticalMetrics {
        int ascent = 0, descent = 0, lineGap = 0;
    };
    VerticalMetrics Metrics() const;
    // In font units: GPOS pair adjustments when the font has a GPOS table, else its kern table.
    int KernAdvance(int first, int second) const;

private:
    struct Info;
    TrueTypeFont(std::vector<std::uint8_t> bytes, const FontTables& tables);

    std::vector<std::uint8_t> bytes_;
    FontTables tables_;
    std::unique_ptr<Info> info_;
    float scale_ = 0.0f;
    // The outline check's room for point flags, kept between glyphs.
    mutable std::vector<std::uint8_t> flags_;
};

} // namespace Engine::UI
