/*
 * Turns a font file's bytes into a ready stb_truetype font and answers glyph, metric, kerning and
 * coverage queries on it. Load has the tables checked before the library parses them, and
 * stb_truetype keeps a pointer into bytes_, so those bytes must stay unchanged while the object
 * lives. FindGlyph hands out a glyph number only after its outline passed the check; the other
 * queries take the number as given. SetPixelHeight must come before BitmapBox and Render, because
 * the scale starts at 0.
 */
#include "ui/faces/TrueTypeFont.h"

#include <fstream>

// stb_truetype, compiled here alone (its macros stay in this file). Its assertions would end the program on
// a font it cannot read; the font checks keep it inside the file, and what it cannot read it skips.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Weverything"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#endif
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_assert(x) ((void)0)
#include <stb/stb_truetype.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace Engine::UI {

struct TrueTypeFont::Info {
    stbtt_fontinfo font{};
};

std::unique_ptr<TrueTypeFont> TrueTypeFont::Load(std::vector<std::uint8_t> bytes) {
    const std::optional<FontTables> tables = CheckFontFile(bytes);
    if (!tables)
        return nullptr;
    const int offset = stbtt_GetFontOffsetForIndex(bytes.data(), 0);
    // The checks covered the tables of the font at fontStart, so stb_truetype must pick that same
    // font; a negative offset means it recognised none.
    if (offset < 0 || static_cast<std::uint32_t>(offset) != tables->fontStart)
        return nullptr;
    std::unique_ptr<TrueTypeFont> font(new TrueTypeFont(std::move(bytes), *tables));
    stbtt_fontinfo& info = font->info_->font;
    // Initialised from the object's own bytes_, since the parameter was moved from above.
    if (!stbtt_InitFont(&info, font->bytes_.data(), offset))
        return nullptr;
    if (tables->IsCff()) {
        // stb_truetype takes the CFF table as 512 MiB long: its reads are kept to the table's own length.
        const std::uint8_t* end = font->bytes_.data() + tables->cff.End();
        // A buffer starting 300 bytes before the end with size 1000 is cut to 300; one starting
        // past the end becomes empty. Absent buffers have null data and are skipped.
        for (stbtt__buf* buffer :
             {&info.cff, &info.charstrings, &info.gsubrs, &info.subrs, &info.fontdicts, &info.fdselect})
            if (buffer->data && buffer->data + buffer->size > end)
                buffer->size = static_cast<int>(std::max<std::ptrdiff_t>(0, end - buffer->data));
    }
    return font;
}

std::vector<std::uint8_t> TrueTypeFont::ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return {};
    // The file was opened at its end, so the position is its size; a failed tellg gives -1 and is
    // refused with the empty file.
    const std::streamoff size = file.tellg();
    if (size <= 0 || static_cast<std::uint64_t>(size) > FontFileLimit)
        return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size))
        return {};
    return bytes;
}

TrueTypeFont::TrueTypeFont(std::vector<std::uint8_t> bytes, const FontTables& tables)
    : bytes_(std::move(bytes)), tables_(tables), info_(std::make_unique<Info>()) {}

TrueTypeFont::~TrueTypeFont() = default;

void TrueTypeFont::SetPixelHeight(int pixels) {
    // With ascent 1500 and descent -500, 40 pixels give 40 / 2000 = 0.02.
    scale_ = pixels > 0 ? stbtt_ScaleForPixelHeight(&info_->font, static_cast<float>(pixels)) : 0.0f;
}

int TrueTypeFont::FindGlyph(std::uint32_t codePoint) const {
    if (codePoint > 0x10FFFF)
        return 0;
    const int glyph = stbtt_FindGlyphIndex(&info_->font, static_cast<int>(codePoint));
    // Glyph 0 is the font's missing-glyph entry, so it counts as not found. The check writes to
    // flags_ despite the const method, so one font must not be searched from two threads at once.
    if (glyph <= 0 || !CheckGlyph(bytes_, tables_, static_cast<std::uint32_t>(glyph), flags_))
        return 0;
    return glyph;
}

int TrueTypeFont::AdvanceWidth(int glyph) const {
    int advance = 0;
    int bearing = 0;
    stbtt_GetGlyphHMetrics(&info_->font, glyph, &advance, &bearing);
    return advance;
}

TrueTypeFont::Box TrueTypeFont::BitmapBox(int glyph) const {
    Box box;
    stbtt_GetGlyphBitmapBoxSubpixel(&info_->font, glyph, scale_, scale_, 0.0f, 0.0f, &box.x0, &box.y0,
                                    &box.x1, &box.y1);
    return box;
}

void TrueTypeFont::Render(int glyph, std::uint8_t* coverage, int width, int height) const {
    // Same scale and zero shift as BitmapBox, so a buffer of that box's width and height fits the
    // glyph exactly.
    stbtt_MakeGlyphBitmapSubpixel(&info_->font, coverage, width, height, width, scale_, scale_, 0.0f, 0.0f,
                                  glyph);
}

TrueTypeFont::VerticalMetrics TrueTypeFont::Metrics() const {
    VerticalMetrics metrics;
    stbtt_GetFontVMetrics(&info_->font, &metrics.ascent, &metrics.descent, &metrics.lineGap);
    return metrics;
}

int TrueTypeFont::KernAdvance(int first, int second) const {
    return stbtt_GetGlyphKernAdvance(&info_->font, first, second);
}

} // namespace Engine::UI
