/*
 * Draws glyphs on demand from an ordered list of font files into one square atlas and caches their
 * places and kerning. Glyph answers from a flat table or through FindGlyph, which calls Rasterise
 * on a cache miss; Rasterise walks the fonts in order and loads a later file only when the earlier
 * ones cannot supply the glyph. SetPixelHeight has to come first, as Glyph returns invalid glyphs
 * until then. When the atlas is full it is emptied and started again under a new generation, so
 * rectangles handed out earlier must be requested anew.
 */
#include "ui/faces/TrueTypeFace.h"

#include "ui/TextFrame.h"
#include "ui/faces/TrueTypeFont.h"

#include <algorithm>

namespace Engine::UI {
namespace {

constexpr int SmallestSide = 256;
constexpr int LargestSide = 2048;
constexpr std::uint32_t EmptyTexel = 0x00FFFFFFu; // white, transparent
constexpr std::size_t FirstKerningSlots = 256;

// The font sits from bit 48 up and each glyph number takes 24 bits, so the order of the pair
// counts: font 1 with glyphs 2 and 3 gives 0x0001000002000003, and swapping the glyphs gives
// another key.
std::uint64_t KernKey(std::uint64_t font, std::int32_t first, std::int32_t second) {
    return font << 48 | (static_cast<std::uint64_t>(static_cast<std::uint32_t>(first)) & 0xFFFFFFu) << 24 |
           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(second)) & 0xFFFFFFu);
}

// The multiplication carries the low key bits, where the glyph numbers are, into the upper half
// that the shift keeps. The mask is the slot count less one, which covers the table only while the
// count is a power of two; 256 slots that double keep it so.
std::size_t KernSlot(std::uint64_t key, std::size_t mask) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

} // namespace

// The first empty slot of the key's probe sequence (the table is never full).
std::size_t TrueType::FreeKernSlot(const std::vector<KernPair>& table, std::uint64_t key) {
    const std::size_t mask = table.size() - 1;
    std::size_t at = KernSlot(key, mask);
    while (table[at].key != NoKernPair)
        at = (at + 1) & mask;
    return at;
}

std::unique_ptr<TrueType> TrueType::Create(std::vector<std::string> paths) {
    // Taken before the call, because the path list may already be moved from when the other
    // argument is evaluated.
    const std::size_t count = paths.size();
    std::unique_ptr<TrueType> face(
        new TrueType(std::move(paths), std::vector<std::vector<std::uint8_t>>(count)));
    // Stops at the first file that loads. The files after it remain untried until Rasterise
    // reaches them; if none loads, there is no face.
    for (std::size_t i = 0; i < face->fonts_.size(); ++i)
        if (face->FontAt(i))
            return face;
    return nullptr;
}

std::unique_ptr<TrueType> TrueType::CreateFromBytes(std::vector<std::vector<std::uint8_t>> files) {
    // Empty paths keep both lists the same length, as FontAt indexes them together and prefers the
    // bytes.
    std::vector<std::string> paths(files.size());
    std::unique_ptr<TrueType> face(new TrueType(std::move(paths), std::move(files)));
    for (std::size_t i = 0; i < face->fonts_.size(); ++i)
        if (face->FontAt(i))
            return face;
    return nullptr;
}

TrueType::TrueType(std::vector<std::string> paths, std::vector<std::vector<std::uint8_t>> files)
    : paths_(std::move(paths)), pending_(std::move(files)), fonts_(paths_.size()) {
    cache_.max_load_factor(1.0f);
    cache_.rehash(8);
    // Kerning masks with the table size less one, so the table must have its slots before the
    // first lookup.
    ClearKerning();
    ResetAtlas();
}

TrueType::~TrueType() {
    // Quads of this frame may still name the atlas.
    RetireAtlas(std::move(atlas_));
}

// Loads a font on its first request and remembers the outcome, null included, so a file that fails
// is not read again for each missing character.
TrueTypeFont* TrueType::FontAt(std::size_t index) {
    FontSlot& slot = fonts_[index];
    if (!slot.tried) {
        slot.tried = true;
        std::vector<std::uint8_t> bytes = std::move(pending_[index]);
        if (bytes.empty())
            bytes = TrueTypeFont::ReadFile(paths_[index]);
        slot.font = TrueTypeFont::Load(std::move(bytes));
        // A fallback loaded after SetPixelHeight missed that call and has to be given the size
        // here.
        if (slot.font && pixelHeight_ > 0)
            slot.font->SetPixelHeight(pixelHeight_);
    }
    return slot.font.get();
}

const TrueTypeFont* TrueType::FirstLoadedFont() const {
    for (const FontSlot& slot : fonts_)
        if (slot.font)
            return slot.font.get();
    return nullptr;
}

void TrueType::ResetAtlas() {
    // The old texels stay alive for the quads of this frame that name them; another buffer takes their
    // place.
    std::vector<std::uint32_t> texels = TakeAtlasBuffer();
    RetireAtlas(std::move(atlas_));
    atlas_ = std::move(texels);
    // Uses the current side, so SetPixelHeight must set the side before it resets the atlas.
    atlas_.assign(static_cast<std::size_t>(side_) * static_cast<std::size_t>(side_), EmptyTexel);
    // These entries hold places in the old atlas. The flat table needs no clearing: its slots
    // carry a generation that no longer matches.
    cache_.clear();
    penX_ = 1;
    penY_ = 1;
    rowHeight_ = 0;
    // The generation marks a rebuild, which invalidates glyph rectangles; the revision also
    // changes with each glyph drawn, when only the texels differ.
    generation_ = NextAtlasStamp();
    revision_ = NextAtlasStamp();
}

void TrueType::SetPixelHeight(int pixels) {
    if (pixels == pixelHeight_ || pixels <= 0)
        return;
    pixelHeight_ = pixels;
    for (FontSlot& slot : fonts_)
        if (slot.font)
            slot.font->SetPixelHeight(pixels);
    // The first font loaded stays the first: every slot before it was tried when the face was made.
    if (const TrueTypeFont* font = FirstLoadedFont()) {
        // The font's descent is negative below the baseline, hence the sign change. With ascent
        // 800, descent -200, gap 100 and scale 0.02 the results are 16, 4 and a line height of 22
        // pixels.
        const TrueTypeFont::VerticalMetrics m = font->Metrics();
        ascent_ = static_cast<float>(m.ascent) * font->Scale();
        descent_ = static_cast<float>(-m.descent) * font->Scale();
        lineHeight_ = static_cast<float>(m.ascent - m.descent + m.lineGap) * font->Scale();
    }
    // Cached pairs are in pixels of the old size.
    ClearKerning();
    int side = SmallestSide;
    // The side doubles until 16 glyphs of full height fit along it or the limit is reached: 16
    // pixels keep 256, 17 need 272 and get 512, and 256 pixels stop at 2048.
    while (16 * pixels > side && side < LargestSide)
        side *= 2;
    side_ = side;
    ResetAtlas();
}

int TrueType::PixelHeight() const {
    return pixelHeight_;
}

float TrueType::Ascent() const {
    return ascent_;
}

float TrueType::Descent() const {
    return descent_;
}

float TrueType::LineHeight() const {
    return lineHeight_;
}

// Finds the first font that can supply the code point, reserves room in the atlas and copies the
// image there. AtlasFull leaves the texels untouched, and the caller must reset the atlas before
// trying again.
TrueType::Rasterised TrueType::Rasterise(std::uint32_t codePoint, CacheEntry& entry) {
    entry = {};
    for (std::size_t i = 0; i < fonts_.size(); ++i) {
        TrueTypeFont* font = FontAt(i);
        if (!font)
            continue;
        const int glyph = font->FindGlyph(codePoint);
        // Glyph 0 means that the font lacks the character, so the next font is asked.
        if (glyph == 0)
            continue;
        entry.advance = static_cast<float>(font->AdvanceWidth(glyph)) * font->Scale();
        const TrueTypeFont::Box box = font->BitmapBox(glyph);
        entry.x = box.x0;
        entry.y = box.y0;
        entry.width = box.x1 - box.x0;
        entry.height = box.y1 - box.y0;
        entry.fontIndex = i;
        entry.glyphIndex = glyph;
        // A space has no image but keeps its advance and font, so it counts as done and takes no
        // atlas room.
        if (entry.width < 1 || entry.height < 1) {
            entry.width = entry.height = 0;
            return Rasterised::Done;
        }
        // A glyph that would not fit even an empty atlas (with its gaps) is missing from this font: a
        // shelf could never hold it, and a new shelf would place it past the atlas's right edge.
        if (entry.width + 2 > side_ || entry.height + 2 > side_)
            continue;
        // Shelf packing with a gap of one texel.
        if (penX_ + entry.width + 1 > side_) {
            // The next shelf starts one texel below the tallest glyph of this one. In an atlas of
            // 256, a glyph 10 wide at pen 250 would need 261 and moves down.
            penX_ = 1;
            penY_ += rowHeight_ + 1;
            rowHeight_ = 0;
        }
        if (penY_ + entry.height + 1 > side_)
            return Rasterised::AtlasFull;
        entry.atlasX = penX_;
        entry.atlasY = penY_;
        penX_ += entry.width + 1;
        rowHeight_ = std::max(rowHeight_, entry.height);

        const std::size_t w = static_cast<std::size_t>(entry.width);
        const std::size_t h = static_cast<std::size_t>(entry.height);
        coverage_.assign(w * h, 0);
        font->Render(glyph, coverage_.data(), entry.width, entry.height);
        const std::size_t side = static_cast<std::size_t>(side_);
        for (std::size_t row = 0; row < h; ++row) {
            std::uint32_t* texel = atlas_.data() + (static_cast<std::size_t>(entry.atlasY) + row) * side +
                                   static_cast<std::size_t>(entry.atlasX);
            const std::uint8_t* cover = coverage_.data() + row * w;
            // White with the coverage as alpha in the top byte: coverage 0x80 becomes 0x80FFFFFF.
            for (std::size_t x = 0; x < w; ++x)
                texel[x] = std::uint32_t{cover[x]} << 24 | 0xFFFFFFu;
        }
        // Glyphs placed earlier have not moved, so the generation stays as it is.
        revision_ = NextAtlasStamp();
        return Rasterised::Done;
    }
    return Rasterised::Missing;
}

GlyphInfo TrueType::Glyph(std::uint32_t codePoint) {
    if (pixelHeight_ <= 0)
        return {};
    if (codePoint < FlatGlyphCount) {
        FlatGlyph& slot = flat_[codePoint];
        // A slot is good only for the generation it was filled in, so one comparison retires the
        // whole table after a reset. Invalid results are kept as well.
        if (slot.generation != generation_) {
            // Finding it may rebuild the atlas: the slot takes the generation the glyph was placed in.
            slot.info = FindGlyph(codePoint);
            slot.generation = generation_;
        }
        return slot.info;
    }
    return FindGlyph(codePoint);
}

GlyphInfo TrueType::FindGlyph(std::uint32_t codePoint) {
    auto it = cache_.find(codePoint);
    if (it == cache_.end()) {
        CacheEntry entry;
        Rasterised result = Rasterise(codePoint, entry);
        if (result == Rasterised::AtlasFull) {
            // The second attempt cannot run out of room: the pen is back at 1, and Rasterise has
            // already passed over glyphs larger than the side less 2.
            ResetAtlas();
            result = Rasterise(codePoint, entry);
        }
        // Missing characters are cached too, which spares a search through all fonts on each
        // request until the next reset.
        entry.valid = result == Rasterised::Done ? 1 : 0;
        it = cache_.emplace(codePoint, entry).first;
    }
    const CacheEntry& entry = it->second;
    if (!entry.valid)
        return {};
    const float side = static_cast<float>(side_);
    GlyphInfo glyph;
    glyph.x = static_cast<float>(entry.x);
    glyph.y = static_cast<float>(entry.y);
    glyph.width = static_cast<float>(entry.width);
    glyph.height = static_cast<float>(entry.height);
    glyph.advance = entry.advance;
    // Texels become fractions of the side: a glyph at x 64 and 32 wide in an atlas of 256 spans
    // 0.25 to 0.375.
    glyph.u0 = static_cast<float>(entry.atlasX) / side;
    glyph.v0 = static_cast<float>(entry.atlasY) / side;
    glyph.u1 = static_cast<float>(entry.atlasX + entry.width) / side;
    glyph.v1 = static_cast<float>(entry.atlasY + entry.height) / side;
    glyph.fontIndex = entry.fontIndex;
    glyph.glyphIndex = entry.glyphIndex;
    glyph.valid = 1;
    return glyph;
}

// Looks the pair up by linear probing and asks the font only on a miss. Zero results are stored
// too, so pairs without kerning are also answered from the table.
float TrueType::Kerning(const GlyphInfo& previous, const GlyphInfo& next) const {
    if (!previous.valid || !next.valid || previous.fontIndex != next.fontIndex ||
        previous.fontIndex >= fonts_.size())
        return 0.0f;
    const std::uint64_t key = KernKey(previous.fontIndex, previous.glyphIndex, next.glyphIndex);
    const std::size_t mask = kerning_.size() - 1;
    std::size_t at = KernSlot(key, mask);
    while (kerning_[at].key != NoKernPair) {
        if (kerning_[at].key == key)
            return kerning_[at].pixels;
        at = (at + 1) & mask;
    }
    const float pixels = FontKerning(previous, next);
    // Keeps the table at most half full, so a probe always meets an empty slot and ends. With 256
    // slots, the 129th pair doubles it to 512.
    if ((kerningCount_ + 1) * 2 > kerning_.size()) {
        std::vector<KernPair> old(kerning_.size() * 2, KernPair{NoKernPair, 0.0f});
        old.swap(kerning_);
        for (const KernPair& pair : old)
            if (pair.key != NoKernPair)
                kerning_[FreeKernSlot(kerning_, pair.key)] = pair;
        // The slot found earlier belonged to the smaller table; the mask has changed, so the key
        // is placed afresh.
        at = FreeKernSlot(kerning_, key);
    }
    kerning_[at] = {key, pixels};
    ++kerningCount_;
    return pixels;
}

void TrueType::ClearKerning() {
    kerning_.assign(FirstKerningSlots, KernPair{NoKernPair, 0.0f});
    kerningCount_ = 0;
}

// Converts the font's own units to pixels. The index is used unchecked, as Kerning has already
// compared it with the font count.
float TrueType::FontKerning(const GlyphInfo& previous, const GlyphInfo& next) const {
    const TrueTypeFont* font = fonts_[previous.fontIndex].font.get();
    if (!font)
        return 0.0f;
    return static_cast<float>(font->KernAdvance(previous.glyphIndex, next.glyphIndex)) * font->Scale();
}

std::uint64_t TrueType::AtlasGeneration() const {
    return generation_;
}

Render::UIFrame::DrawState TrueType::AtlasImage() const {
    Render::UIFrame::DrawState state;
    // Points straight at the live texels, so a state taken before a reset still names the retired
    // atlas and must be fetched again for new glyphs.
    state.data = reinterpret_cast<const std::uint8_t*>(atlas_.data());
    state.size = atlas_.size() * sizeof(std::uint32_t);
    state.width = static_cast<std::uint32_t>(side_);
    state.height = static_cast<std::uint32_t>(side_);
    state.mipCount = 1;
    state.blockClass = 0;
    state.version = revision_;
    return state;
}

} // namespace Engine::UI
