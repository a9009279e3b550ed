/*
 * Turns the cells of a bitmap font texture into glyph metrics and texture coordinates. Create
 * copies the texture and has MeasureInk find the ink rows once; the other methods only scale those
 * rows. SetPixelHeight must run before the metrics or Glyph give usable sizes, since the height
 * starts at 0 and Scale multiplies by it. AtlasImage describes the same copied texture that the
 * glyph coordinates refer to.
 */
#include "ui/faces/BitmapFace.h"

#include "resources/textures/MipLayout.h"

#include <algorithm>

namespace Engine::UI {
namespace {

using Resource::Textures::Texture;

bool IsBitmapFont(const Texture& font) {
    // The zero test of the width must precede the division. Dividing the byte count, rather than
    // multiplying the sides, keeps the comparison free of overflow.
    return font.font.valid && !(font.font.sizeValue > 0.0f) &&
           font.pixelKind == Resource::Textures::PixelsColour32 && font.width != 0 && font.height != 0 &&
           font.pixels.size() / 4 / font.width >= font.height;
}

} // namespace

std::unique_ptr<Bitmap> Bitmap::Create(const Texture& font, std::uint64_t stamp, CodeMapper mapper) {
    if (!mapper || !IsBitmapFont(font))
        return nullptr;
    const InkMeasure measure = MeasureInk(font);
    if (!measure.valid)
        return nullptr;
    return std::unique_ptr<Bitmap>(
        new Bitmap(std::make_shared<const Texture>(font), measure.block, stamp, std::move(mapper)));
}

Bitmap::Bitmap(std::shared_ptr<const Texture> font, const InkBlock& ink, std::uint64_t stamp,
               CodeMapper mapper)
    : font_(std::move(font)), ink_(ink), stamp_(stamp), mapper_(std::move(mapper)) {}

float Bitmap::Scale() const {
    // Create refuses a font whose ascent is not above 0, so the divisor is positive: ascent 12 and
    // descent 4 at 32 pixels give 2 pixels per row.
    return static_cast<float>(pixelHeight_) / (ink_.inkAscent + ink_.inkDescent);
}

void Bitmap::SetPixelHeight(int pixels) {
    pixelHeight_ = pixels;
}

int Bitmap::PixelHeight() const {
    return pixelHeight_;
}

float Bitmap::Ascent() const {
    return Scale() * ink_.inkAscent;
}

float Bitmap::Descent() const {
    return Scale() * ink_.inkDescent;
}

float Bitmap::LineHeight() const {
    return Scale() * ((ink_.inkAscent + ink_.inkDescent) * 1.1f);
}

GlyphInfo Bitmap::Glyph(std::uint32_t codePoint) {
    const std::optional<std::uint8_t> code = mapper_(codePoint);
    if (!code || *code < 32)
        return {};
    const Resource::Textures::FontGlyph& entry = font_->font.glyphs[*code];
    if (!entry.defined)
        return {};
    const float w = static_cast<float>(font_->width);
    const float h = static_cast<float>(font_->height);
    const float s = Scale();
    GlyphInfo glyph;
    glyph.x = entry.leftExtra * w * s;
    glyph.advance = (entry.right - entry.left + entry.leftExtra + entry.rightExtra) * w * s;
    const GlyphInk& ink = ink_.glyphs[*code];
    if (ink.found) {
        const float u0 = std::clamp(entry.left, 0.0f, 1.0f);
        const float u1 = std::clamp(entry.right, 0.0f, 1.0f);
        glyph.width = (u1 - u0) * w * s;
        glyph.height = (ink.end - ink.start) * s;
        // Measured downwards from the baseline, so ink above it is negative: cell top 64, depth 10
        // and ink end 62 give -8 rows.
        glyph.y = (h * std::max(entry.top, entry.bottom) - ink_.baselineDepth - ink.end) * s;
        glyph.u0 = u0;
        glyph.v0 = ink.end / h;
        glyph.u1 = u1;
        glyph.v1 = ink.start / h;
    }
    glyph.glyphIndex = *code;
    glyph.valid = 1;
    return glyph;
}

float Bitmap::Kerning(const GlyphInfo&, const GlyphInfo&) const {
    return 0.0f;
}

std::uint64_t Bitmap::AtlasGeneration() const {
    return 0;
}

Render::UIFrame::DrawState Bitmap::AtlasImage() const {
    Render::UIFrame::DrawState state = Resource::Textures::DescribeMipLayout(*font_, true);
    state.mipCount = 1;
    // One level is offered, so the size is held to at most its 4 bytes per texel.
    state.size = std::min<std::uint64_t>(state.size, std::uint64_t{font_->width} * font_->height * 4);
    state.topLevelOnly = false;
    state.version = stamp_;
    state.unversioned = false;
    return state;
}

} // namespace Engine::UI
