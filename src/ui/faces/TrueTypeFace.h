// The TrueType face: glyphs of TrueType and OpenType fonts rasterised with stb_truetype at the face's
// pixel height into a square atlas of its own that grows with the height (16 glyph heights across, from
// 256 up to 2048 texels) and is rebuilt, not enlarged, when full. Its font files are tried in order: the
// first that has a code point gives its glyph. Fonts are read on first use, each file at most once.
// Answers are cached per face (its one pixel height): glyphs of the first 256 code points in a flat
// table, others in a map, kerning pairs in an open-addressed table, so that text drawn every frame does
// not ask the fonts again and allocates nothing once its glyphs and pairs have been seen.
#pragma once

#include "ui/faces/TextFace.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Engine::UI {

class TrueTypeFont;

class TrueType final : public TextFace {
public:
    // None when no file of the list holds a usable font.
    static std::unique_ptr<TrueType> Create(std::vector<std::string> paths);
    // The same over font files already read, in fallback order (tests, the fuzz program).
    static std::unique_ptr<TrueType> CreateFromBytes(std::vector<std::vector<std::uint8_t>> files);
    ~TrueType() override;
    TrueType(const TrueType&) = delete;
    TrueType& operator=(const TrueType&) = delete;

    // Ignored for 0, a negative value or the current height; otherwise the atlas is rebuilt at the side
    // the height asks for.
    void SetPixelHeight(int pixels) override;
    int PixelHeight() const override;
    float Ascent() const override;
    float Descent() const override;
    float LineHeight() const override;
    GlyphInfo Glyph(std::uint32_t codePoint) override;
    // From the glyphs' font (GPOS pair adjustments, else its kern table); 0 between glyphs of two fonts.
    float Kerning(const GlyphInfo& previous, const GlyphInfo& next) const override;
    std::uint64_t AtlasGeneration() const override;
    // The atlas texels (0xAARRGGBB: white with the coverage in alpha); the content stamp is the revision.
    Render::UIFrame::DrawState AtlasImage() const override;

    // The atlas's width and height in texels.
    int Side() const { return side_; }
    // Changes with every reset and every glyph drawn into the atlas.
    std::uint64_t Revision() const { return revision_; }
    const std::vector<std::string>& Paths() const { return paths_; }

private:
    struct CacheEntry {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        int atlasX = 0;
        int atlasY = 0;
        float advance = 0.0f;
        std::uint64_t fontIndex = 0;
        int glyphIndex = 0;
        std::uint8_t valid = 0;
    };
    struct FontSlot {
        bool tried = false;
        std::unique_ptr<TrueTypeFont> font; // null when absent
    };
    enum class Rasterised { Done, Missing, AtlasFull };
    // A glyph of the flat table, valid for the atlas generation it was found in.
    struct FlatGlyph {
        GlyphInfo info;
        std::uint64_t generation = 0;
    };
    static constexpr std::uint32_t FlatGlyphCount = 256;
    // One cached kerning pair: the key packs the font and both glyph numbers.
    struct KernPair {
        std::uint64_t key = 0;
        float pixels = 0.0f;
    };
    static constexpr std::uint64_t NoKernPair = ~std::uint64_t{0};

    TrueType(std::vector<std::string> paths, std::vector<std::vector<std::uint8_t>> files);
    // Loads slot i on its first use.
    TrueTypeFont* FontAt(std::size_t index);
    const TrueTypeFont* FirstLoadedFont() const;
    void ResetAtlas();
    Rasterised Rasterise(std::uint32_t codePoint, CacheEntry& entry);
    // The code point's glyph from the atlas cache, rasterised when new (the atlas rebuilt when full).
    GlyphInfo FindGlyph(std::uint32_t codePoint);
    float FontKerning(const GlyphInfo& previous, const GlyphInfo& next) const;
    void ClearKerning();
    static std::size_t FreeKernSlot(const std::vector<KernPair>& table, std::uint64_t key);

    std::vector<std::string> paths_;
    // Bytes handed in for the slots that are not read from a file.
    std::vector<std::vector<std::uint8_t>> pending_;
    std::vector<FontSlot> fonts_;
    std::unordered_map<std::uint32_t, CacheEntry> cache_;
    std::vector<std::uint32_t> atlas_;
    std::array<FlatGlyph, FlatGlyphCount> flat_{};
    // Power-of-two sized, at most half full; emptied when the pixel height changes.
    mutable std::vector<KernPair> kerning_;
    mutable std::size_t kerningCount_ = 0;
    // The first loaded font's vertical metrics at the pixel height.
    float ascent_ = 0.0f;
    float descent_ = 0.0f;
    float lineHeight_ = 0.0f;
    int side_ = 0;
    int pixelHeight_ = 0;
    int penX_ = 1;
    int penY_ = 1;
    int rowHeight_ = 0;
    std::uint64_t generation_ = 0;
    std::uint64_t revision_ = 0;
    // Coverage of the glyph being drawn, kept between glyphs.
    std::vector<std::uint8_t> coverage_;
};

} // namespace Engine::UI
