// The TrueType face rasterising 2,000 distinct DejaVuSans glyphs at 24 pixels through a font set's
// FaceForSize and Glyph (a new set each time, so every glyph is drawn: the font read and checked, each
// glyph looked up, its outline checked, drawn and packed into the atlas, the atlas rebuilt when full),
// against stbtt_MakeGlyphBitmapSubpixel alone drawing the same glyphs into a buffer of their size (goal:
// the face at least 0.7 times as fast as stb_truetype alone).
#include "TimeRatio.h"
#include "support/TrueTypeFonts.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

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
#include <stb/stb_truetype.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

constexpr int PixelHeight = 24;
constexpr std::size_t Glyphs = 2000;

// The first 2,000 code points from "!" up that DejaVuSans draws with ink, with their glyphs and boxes.
struct Sample {
    std::vector<std::uint8_t> font = Karnwick::Testing::ReadFontFile(Karnwick::Testing::DejaVuSansPath());
    stbtt_fontinfo info{};
    float scale = 0.0f;
    std::vector<std::uint32_t> codePoints;
    std::vector<int> glyphs;
    std::vector<int> widths, heights;

    Sample() {
        stbtt_InitFont(&info, font.data(), stbtt_GetFontOffsetForIndex(font.data(), 0));
        scale = stbtt_ScaleForPixelHeight(&info, PixelHeight);
        for (std::uint32_t c = 0x21; codePoints.size() < Glyphs && c < 0x10000; ++c) {
            const int glyph = stbtt_FindGlyphIndex(&info, static_cast<int>(c));
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            stbtt_GetGlyphBitmapBoxSubpixel(&info, glyph, scale, scale, 0, 0, &x0, &y0, &x1, &y1);
            if (glyph == 0 || x1 <= x0 || y1 <= y0)
                continue;
            codePoints.push_back(c);
            glyphs.push_back(glyph);
            widths.push_back(x1 - x0);
            heights.push_back(y1 - y0);
        }
    }
};

const Sample& TheSample() {
    static const Sample sample;
    return sample;
}

void FaceGlyphs(benchmark::State& state) {
    const Sample& sample = TheSample();
    const std::vector<std::string> paths = {Karnwick::Testing::DejaVuSansPath().string()};
    for (auto _ : state) {
        Engine::UI::FontSet set(paths);
        Engine::UI::TextFace* face = set.FaceForSize(PixelHeight);
        float advance = 0;
        for (const std::uint32_t codePoint : sample.codePoints)
            advance += face->Glyph(codePoint).advance;
        benchmark::DoNotOptimize(advance);
        Engine::UI::EndTextFrame();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Glyphs));
}
BENCHMARK(FaceGlyphs)->Unit(benchmark::kMillisecond);

// The reference: the glyphs' coverage drawn by stb_truetype alone.
void StbGlyphs(benchmark::State& state) {
    const Sample& sample = TheSample();
    std::vector<std::uint8_t> coverage(64 * 64);
    for (auto _ : state) {
        for (std::size_t i = 0; i < sample.glyphs.size(); ++i) {
            const int w = sample.widths[i], h = sample.heights[i];
            coverage.assign(static_cast<std::size_t>(w * h), 0);
            stbtt_MakeGlyphBitmapSubpixel(&sample.info, coverage.data(), w, h, w, sample.scale, sample.scale,
                                          0, 0, sample.glyphs[i]);
            benchmark::DoNotOptimize(coverage.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Glyphs));
}
BENCHMARK(StbGlyphs)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter seconds;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, seconds))
        return 1;
    const double face = seconds.Seconds("FaceGlyphs");
    const double stb = seconds.Seconds("StbGlyphs");
    if (face > 0.0 && stb > 0.0)
        std::printf(
            "%zu DejaVuSans glyphs at %d px: face %.2f ms, stb_truetype alone %.2f ms; face speed %.2f x "
            "stb_truetype's (goal at least 0.7)\n",
            Glyphs, PixelHeight, face * 1e3, stb * 1e3, stb / face);
    return 0;
}
