// The text face of a game's bitmap font texture (a texture whose glyph table is filled): its glyphs are
// the texture's cells, measured once for the rows that hold ink, and scaled to the pixel height asked
// for. The texture is copied at creation; later changes of the installed menu font are not seen.
#pragma once

#include "resources/textures/Texture.h"
#include "ui/faces/TextFace.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Engine::UI {

class Bitmap final : public TextFace {
public:
    // A code point's glyph code in the font, or none.
    using CodeMapper = std::function<std::optional<std::uint8_t>(std::uint32_t codePoint)>;

    // The texture rows of one glyph cell that hold ink (an alpha of 9 or more). Larger rows are higher on
    // the screen: the ink end row is the glyph's upper edge, the ink start row its lower edge.
    struct GlyphInk {
        float end = 0.0f;   // the row after the last row with ink
        float start = 0.0f; // the first row with ink
        std::uint8_t found = 0;
    };
    // The ink of every glyph code and the font's metrics in texture rows.
    struct InkBlock {
        std::array<GlyphInk, 256> glyphs{};
        float baselineDepth = 0.0f;
        float inkAscent = 0.0f;
        float inkDescent = 0.0f;
    };
    static_assert(sizeof(InkBlock) == 3084);
    struct InkMeasure {
        InkBlock block;
        bool valid = false;
    };

    // None for a texture that is no bitmap font of 4-byte texels (font flag, nominal size not above 0,
    // pixels for its whole size), for a font without measurable ink, or an empty mapper. The stamp is
    // what AtlasImage reports as its content stamp (the menu font generation at creation).
    static std::unique_ptr<Bitmap> Create(const Resource::Textures::Texture& font, std::uint64_t stamp,
                                          CodeMapper mapper);
    // The ink of the codes 32..255 and the baseline and ink extent measured on the letters without
    // descenders; invalid when no such letter has ink or nothing rises above the baseline.
    static InkMeasure MeasureInk(const Resource::Textures::Texture& font);
    // The rows with ink of one glyph's cell, scanned inside the texture only.
    static GlyphInk ScanGlyphInk(const Resource::Textures::Texture& font,
                                 const Resource::Textures::FontGlyph& glyph);

    void SetPixelHeight(int pixels) override;
    int PixelHeight() const override;
    float Ascent() const override;
    float Descent() const override;
    // 1.1 times the pixel height.
    float LineHeight() const override;
    GlyphInfo Glyph(std::uint32_t codePoint) override;
    // Always 0: bitmap fonts carry no kerning.
    float Kerning(const GlyphInfo& previous, const GlyphInfo& next) const override;
    // Always 0: the atlas never changes.
    std::uint64_t AtlasGeneration() const override;
    Render::UIFrame::DrawState AtlasImage() const override;

private:
    Bitmap(std::shared_ptr<const Resource::Textures::Texture> font, const InkBlock& ink, std::uint64_t stamp,
           CodeMapper mapper);
    // Pixels of the output frame per texture row.
    float Scale() const;

    std::shared_ptr<const Resource::Textures::Texture> font_;
    InkBlock ink_;
    std::uint64_t stamp_;
    CodeMapper mapper_;
    int pixelHeight_ = 0;
};

} // namespace Engine::UI
