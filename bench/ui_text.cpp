// Menu text per frame with DejaVuSans as the menu font set: a page of 60 Text widgets arranged and drawn
// into a UI frame (goal: under 3 % of a 16.67 ms frame), and DrawText's glyph quads against a memcpy of
// the same vertex bytes (goal: at least 0.1 of memcpy's speed).
#include "TimeRatio.h"
#include "core/UIFrame.h"
#include "support/TrueTypeFonts.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"
#include "ui/text/DrawText.h"
#include "ui/widgets/Text.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Laid out by TextPage as 3 columns of 20 rows; a larger count would start a fourth column beyond
// the right edge.
constexpr std::size_t Widgets = 60;
// DrawTextQuads and CopyQuads must draw this same line, with the same position and style, for
// their times to compare equal vertices.
constexpr const char* Line = "Resume the journey from the last savepoint";

// Holds the menu font set for the length of one benchmark. Declare it before whatever draws text,
// so that it is destroyed last. The destructor clears all font sets, not just this one.
struct FontScope {
    FontScope() {
        Engine::UI::FontSets()[Engine::UI::MenuFontSet] = std::make_unique<Engine::UI::FontSet>(
            std::vector<std::string>{Karnwick::Testing::DejaVuSansPath().string()});
    }
    ~FontScope() { Engine::UI::ClearFontSets(); }
};

// Also sets the size of the frame. The context keeps a pointer to it, so the frame must outlive
// the context.
Engine::UI::DrawContext Context(Engine::Render::UIFrame& frame) {
    frame.width = 1280;
    frame.height = 960;
    Engine::UI::DrawContext context;
    context.frame = &frame;
    context.viewport = {0.0f, 0.0f, 1.0f, 1.0f};
    return context;
}

void TextPage(benchmark::State& state) {
    const FontScope fonts;
    std::vector<std::unique_ptr<Engine::UI::Text>> texts;
    for (std::size_t i = 0; i < Widgets; ++i)
        texts.push_back(std::make_unique<Engine::UI::Text>(std::string(Line) + " " + std::to_string(i)));
    Engine::Render::UIFrame frame;
    const Engine::UI::DrawContext context = Context(frame);
    for (auto _ : state) {
        // Without clearing, the vertices would pile up from frame to frame, and the counter below
        // would no longer give those of a single page.
        frame.vertices.clear();
        frame.batches.clear();
        for (std::size_t i = 0; i < Widgets; ++i) {
            const float row = static_cast<float>(i % 20);
            const float column = static_cast<float>(i / 20);
            // Widget 45 is row 5, column 2, at x = 0.02 + 2 * 0.33 = 0.68 and y = 0.02 + 5 * 0.048
            // = 0.26. The boxes are slightly smaller than the steps, so they don't overlap.
            texts[i]->Arrange({0.02f + column * 0.33f, 0.02f + row * 0.048f, 0.3f, 0.045f});
            texts[i]->Draw(context);
        }
        // Inside the loop, so ending the text frame counts towards the page's time.
        Engine::UI::EndTextFrame();
        benchmark::DoNotOptimize(frame.vertices.data());
    }
    state.counters["vertices"] = static_cast<double>(frame.vertices.size());
}
BENCHMARK(TextPage)->Unit(benchmark::kMicrosecond);

void DrawTextQuads(benchmark::State& state) {
    const FontScope fonts;
    Engine::Render::UIFrame frame;
    const Engine::UI::DrawContext context = Context(frame);
    Engine::UI::TextStyle style;
    for (auto _ : state) {
        frame.vertices.clear();
        frame.batches.clear();
        Engine::UI::DrawText(context, Line, {0.1f, 0.1f}, style, 0.0f);
        benchmark::DoNotOptimize(frame.vertices.data());
    }
    state.counters["vertices"] = static_cast<double>(frame.vertices.size());
}
BENCHMARK(DrawTextQuads)->Unit(benchmark::kMicrosecond);

// The reference: the vertex bytes of the same line copied.
void CopyQuads(benchmark::State& state) {
    const FontScope fonts;
    Engine::Render::UIFrame frame;
    const Engine::UI::DrawContext context = Context(frame);
    Engine::UI::DrawText(context, Line, {0.1f, 0.1f}, Engine::UI::TextStyle{}, 0.0f);
    // Sized before the loop, so only the copying is timed.
    std::vector<Engine::Render::UIFrame::Vertex> copy(frame.vertices.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), frame.vertices.data(), frame.vertices.size() * sizeof(frame.vertices[0]));
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler treat memory as changed, so it can't merge the identical copies into
        // one.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CopyQuads)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter seconds;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, seconds))
        return 1;
    // The names must match the registered functions.
    const double page = seconds.Seconds("TextPage");
    const double draw = seconds.Seconds("DrawTextQuads");
    const double copy = seconds.Seconds("CopyQuads");
    // A time that isn't above zero skips its line, which also guards the divisions. For example,
    // 0.4 ms is 0.0004 / 0.016667 * 100 = 2.4 % of a frame.
    if (page > 0.0)
        std::printf("a page of %zu texts arranged and drawn: %.3f ms, %.2f %% of a 16.67 ms frame (goal under 3 %%)\n",
                    Widgets, page * 1e3, page / 0.016667 * 100.0);
    // Speed is the inverse of time, hence copy over draw: 0.5 us against 5 us gives 0.1.
    if (draw > 0.0 && copy > 0.0)
        std::printf("DrawText's glyph quads: %.2f us, memcpy of the same vertices %.3f us; speed %.3f x memcpy's "
                    "(goal at least 0.1)\n",
                    draw * 1e6, copy * 1e6, copy / draw);
    return 0;
}
