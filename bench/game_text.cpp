// Game text drawing: Subtitles::Draw of three cues of 200 code points each in a DejaVuSans face on a
// 1920 x 1080 frame (laid out, balanced and drawn with its backdrop every call, as every frame does), as
// a share of a 60 Hz frame (goal: under 1 %); and a world text of 2,000 characters with all six effects
// built into quads and submitted in batches, against writing the same vertex and index bytes with memcpy
// (goal: ratio at least 0.1).
#include "TimeRatio.h"

#include "render/Material.h"
#include "resources/textures/Texture.h"
#include "resources/textures/TextureStore.h"
#include "subtitles/SubtitleFile.h"
#include "subtitles/Subtitles.h"
#include "support/TrueTypeFonts.h"
#include "ui/faces/TrueTypeFace.h"
#include "ui/gametext/WorldTextQuads.h"
#include "ui/subtitles/SubtitleDrawing.h"
#include "ui/subtitles/SubtitleFaceState.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// 200 code points of words of two to nine letters, with a few accented letters.
std::string CueText(int seed) {
    std::string text;
    std::size_t points = 0;
    // Each seed gives its own repeatable text. The arithmetic is unsigned, so overflow wraps by
    // definition; seed 0 starts at x = 1.
    unsigned x = static_cast<unsigned>(seed) * 2654435761u + 1u;
    // The inner loop stops at 199 points and the space adds one more, so the text ends at exactly
    // 200 points, always with a space.
    while (points < 200) {
        x = x * 1103515245u + 12345u;
        // Gives 2 to 9 letters. The high bits are used because the low bits of such a generator
        // repeat after a short period. With seed 0 the first x is 1103527590; shifted by 16 it is
        // 16838, the remainder by 8 is 6, so the first word has 8 letters.
        const unsigned letters = 2 + (x >> 16) % 8;
        for (unsigned i = 0; i < letters && points < 199; ++i, ++points) {
            x = x * 1103515245u + 12345u;
            // About one letter in 13 is accented. It takes two bytes but counts as one code point,
            // which is why points are counted apart from the string's size.
            if ((x >> 20) % 13 == 0)
                text += "\xC3\xA9";
            else
                text += static_cast<char>('a' + (x >> 16) % 26);
        }
        text += ' ';
        ++points;
    }
    return text;
}

void SubtitleDraw(benchmark::State& state) {
    namespace sub = Engine::Subtitles;
    // The face is shared state, created before the timing starts and given up again by
    // DestroyFonts, so every call of this benchmark begins with a new one.
    sub::Faces().subtitleFace = Engine::UI::TrueType::CreateFromBytes(
        {Karnwick::Testing::ReadFontFile(Karnwick::Testing::DejaVuSansPath())});
    // Sized once, because the active list keeps plain pointers to the elements and a reallocation
    // would leave them dangling.
    std::vector<sub::Cue> cues(3);
    for (int i = 0; i < 3; ++i) {
        cues[static_cast<std::size_t>(i)].speaker = i == 1 ? "Deck" : "";
        cues[static_cast<std::size_t>(i)].text = CueText(i);
    }
    sub::ActiveCues() = {&cues[0], &cues[1], &cues[2]};
    Engine::Render::UIFrame frame;
    frame.width = 1920;
    frame.height = 1080;
    for (auto _ : state) {
        // Without the clears each draw would add to the last frame's geometry. Clearing a vector
        // keeps its capacity, so later frames can reuse the memory.
        frame.vertices.clear();
        frame.batches.clear();
        sub::Draw(frame);
        benchmark::DoNotOptimize(frame.vertices.data());
    }
    // The cues die with this function, so the global list has to drop its pointers to them first.
    sub::ActiveCues().clear();
    sub::DestroyFonts();
}
BENCHMARK(SubtitleDraw)->Unit(benchmark::kMicrosecond);

// The texture and the font's layer both carry this key; it is the one link between them and must
// stay the same in both places.
constexpr std::uint32_t BenchFontKey = 0x0A00B001;
// A quad takes 4 x 24 bytes of vertices and 12 of indices, 108 in all, so the reference copies
// 216,000 bytes.
constexpr std::size_t WorldTextCharacters = 2000;
// Per vertex: x', y', w', u, v and the colour; six u16 indices a quad.
constexpr std::size_t WorldTextBytes = WorldTextCharacters * (4 * (5 * sizeof(float) + 4) + 6 * 2);

// 63 lines of 32 characters and one of 16, with the six effects over parts of the first lines.
struct WorldTextScene {
    WorldTextScene() {
        // The store is global and must exist before the texture is inserted. The destructor takes
        // it down again, so only one scene may live at a time.
        Engine::Resource::Textures::CreateStore();
        auto texture = Engine::Resource::Textures::NewTexture();
        texture->key = BenchFontKey;
        texture->width = texture->height = 256;
        texture->font.valid = 1;
        // Splits the texture into 16 x 16 equal cells, one per character code. Code 65 is column
        // 1, row 4: left 0.0625, right 0.125, bottom 0.25, top 0.3125.
        for (std::size_t c = 0; c < 256; ++c) {
            Engine::Resource::Textures::FontGlyph& g = texture->font.glyphs[c];
            g.defined = 1;
            g.left = static_cast<float>(c % 16) / 16.0f;
            g.right = g.left + 1.0f / 16.0f;
            g.bottom = static_cast<float>(c / 16) / 16.0f;
            g.top = g.bottom + 1.0f / 16.0f;
        }
        Engine::Resource::Textures::InsertTexture(std::move(texture));
        font.layers.emplace_back().textureKey = BenchFontKey;
        text.glyphCapacity = WorldTextCharacters;
        std::size_t left = WorldTextCharacters;
        // Fills 62 lines with 32 glyphs and one with the remaining 16 (62 x 32 + 16 = 2,000). If
        // the visual had fewer lines, some characters would be left over and the quad check in
        // WorldTextBuild would report it.
        for (int l = 0; l < Engine::World::TextVisual::LineCount && left > 0; ++l) {
            Engine::World::TextVisual::Line& line = text.lines[l];
            const std::size_t n = std::min<std::size_t>(left, 32);
            for (std::size_t i = 0; i < n; ++i)
                line.glyphs.push_back({static_cast<std::uint32_t>('A' + i % 26),
                                       static_cast<std::int16_t>(8 + 18 * i), static_cast<std::int16_t>(7 * l), 16, 20,
                                       0xFFFFFFFFu});
            line.x = 0.05f;
            line.y = 0.02f;
            line.currentIndex = 0;
            // Equal to the number of glyphs, so the whole line is shown.
            line.shownLength = static_cast<std::uint16_t>(n);
            left -= n;
        }
        for (std::uint32_t type = 1; type <= 6; ++type) {
            Engine::Text::WorldTextEffect& e = effects.emplace_back();
            e.type = type;
            e.line = type;
            e.duration = 2.0f;
            // A quarter of the way through the duration. The benchmark never advances it, so every
            // build is asked for the same moment.
            e.elapsed = 0.5f;
            e.timed = 1;
            e.colours[0] = 0xFF0000FFu;
            e.colours[1] = 0xFFFF0000u;
            e.colours[2] = 0xFF00FF00u;
            e.colours[3] = 0x80FFFFFFu;
            e.waveAmplitude = 0.01f;
            e.waveSpeed = 3.0f;
            e.waveFrequency = 20.0f;
            e.shakeX = e.shakeY = 0.002f;
        }
        projection.viewportWidth = 1920;
        projection.viewportHeight = 1080;
        projection.screenWidth = 1920;
        projection.screenHeight = 1080;
        // One scale for both axes, and offsets that are half the viewport: 960 of 1920 and 540 of
        // 1080.
        projection.xScale = projection.yScale = 960;
        projection.xOffset = 960;
        projection.yOffset = 540;
    }
    ~WorldTextScene() { Engine::Resource::Textures::DestroyStore(); }
    Engine::Render::Material font;
    Engine::World::TextVisual text;
    std::vector<Engine::Text::WorldTextEffect> effects;
    Engine::Text::WorldTextProjection projection;
    // Lives as long as the scene, so its buffers can be reused from build to build.
    Engine::Text::WorldTextGeometry geometry;
};

void WorldTextBuild(benchmark::State& state) {
    WorldTextScene scene;
    std::size_t vertices = 0;
    // Counts one colour per vertex and copies nothing, so the time covers building and batching
    // but no upload.
    const Engine::Render::ScreenGeometryCallback count = [&vertices](std::uint32_t, const Engine::Render::ScreenGeometry& g,
                                                                     std::span<const std::uint16_t>, bool) {
        vertices += g.colours.size();
    };
    for (auto _ : state) {
        Engine::Text::BuildWorldTextQuads(scene.projection, {0, &scene.font, &scene.text, scene.effects},
                                          scene.geometry);
        // Must follow the build, which fills in the quads and the page count that are passed here.
        Engine::Text::SubmitWorldTextBatches(scene.projection, scene.geometry.quads, scene.geometry.pageCount, count);
        benchmark::DoNotOptimize(vertices);
    }
    // The reference copies the bytes of exactly 2,000 quads, so any other number would make the
    // ratio meaningless. It also shows that quads do not pile up over the iterations.
    if (scene.geometry.quads.size() != WorldTextCharacters)
        state.SkipWithError("not every character made a quad");
}
BENCHMARK(WorldTextBuild)->Unit(benchmark::kMicrosecond);

// The reference: the same vertex and index bytes written with memcpy.
void WorldTextCopy(benchmark::State& state) {
    // Both buffers are filled before the timing, so their memory has already been touched when the
    // first copy runs.
    std::vector<std::uint8_t> source(WorldTextBytes, 0x5A), target(WorldTextBytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), WorldTextBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(WorldTextCopy)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter seconds;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, seconds))
        return 1;
    const double draw = seconds.Seconds("SubtitleDraw");
    // Prints nothing without a positive time for this benchmark.
    if (draw > 0.0)
        std::printf("Subtitles::Draw of three 200-code-point cues at 1080 px: %.1f us, %.2f %% of a 16.67 ms "
                    "frame (goal under 1 %%)\n",
                    draw * 1e6, draw / (1.0 / 60.0) * 100.0);
    const double build = seconds.Seconds("WorldTextBuild");
    const double copy = seconds.Seconds("WorldTextCopy");
    // Both times are needed, as one divides the other. The ratio is copy over build, so higher is
    // better: a build of 100 us against a copy of 10 us gives 0.1 and just meets the goal.
    if (build > 0.0 && copy > 0.0)
        std::printf("World text of 2,000 characters with six effects, built and submitted: %.1f us; memcpy of its "
                    "bytes %.2f us; ratio %.3f (goal at least 0.1)\n",
                    build * 1e6, copy * 1e6, copy / build);
    return 0;
}
