// The profile page's scrolling list: 1,000 profiles held down for 600 frames (layout, update and draw
// each frame, the selection stepping every quarter second and the rows relabelled as the list scrolls)
// against the same page with an empty list (goal: at most 1.5 times), with DejaVuSans as the menu font
// set; against the page whose 8 rows show 8 profiles (the same number of texts drawn); and the heap
// allocations per frame of the held list.
#include "HeapCount.h"
#include "TimeRatio.h"
#include "core/UIFrame.h"
#include "support/TrueTypeFonts.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Page.h"
#include "ui/widgets/Scrollable.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Profiles = 1000;
constexpr int Frames = 600;
constexpr Engine::UI::Rect ListRect{0.2f, 0.1f, 0.6f, 0.8f};

struct FontScope {
    FontScope() {
        Engine::UI::FontSets()[Engine::UI::MenuFontSet] = std::make_unique<Engine::UI::FontSet>(
            std::vector<std::string>{Karnwick::Testing::DejaVuSansPath().string()});
    }
    ~FontScope() { Engine::UI::ClearFontSets(); }
};

struct ListPage {
    explicit ListPage(int count) {
        std::vector<Engine::UI::ScrollableItem> items(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            items[static_cast<std::size_t>(i)].label = "Profile " + std::to_string(i);
        Engine::UI::ScrollableStyle style;
        style.rect = ListRect;
        style.rowWidth = 0.5f;
        style.rowHeight = 0.05f;
        style.visibleRows = 8;
        list = page.Widgets().Emplace<Engine::UI::Scrollable>(style, std::move(items));
        list->Arrange(ListRect);
        frame.width = 1280;
        frame.height = 960;
        context.frame = &frame;
        context.viewport = {0.0f, 0.0f, 1.0f, 1.0f};
        pointer.pointerActive = true;
        pointer.viewport = context.viewport;
        const std::optional<Engine::UI::Rect> row = list->Row(0)->Bounds();
        pointer.pointer = row ? Engine::UI::RectCentre(*row) : Engine::UI::Point{0.5f, 0.5f};
        page.Layout(pointer);
        // Down held over the first row: the list repeats the step while it is held.
        Engine::Platform::Event down;
        down.kind = Engine::Platform::EventKind::KeyDown;
        down.scancode = 81;
        page.HandleEvent(down, pointer.pointer);
        tick.pointer = pointer.pointer;
        tick.pointerActive = true;
        tick.dt = 1.0f / 60.0f;
        tick.realElapsed = 1.0 / 60.0;
    }

    void RunFrame() {
        frame.vertices.clear();
        frame.batches.clear();
        page.Layout(pointer);
        page.Update(tick);
        page.Draw(context);
        Engine::UI::EndTextFrame();
        benchmark::DoNotOptimize(frame.vertices.data());
    }

    Engine::UI::Page page;
    Engine::UI::Scrollable* list = nullptr;
    Engine::Render::UIFrame frame;
    Engine::UI::DrawContext context;
    Engine::UI::PointerState pointer;
    Engine::UI::FrameState tick;
};

double allocationsPerHeldFrame = 0.0;
double allocationsPerLongFrame = 0.0;

// Frames of the page holding `count` profiles, held down over the first row, in runs of 600 after a
// warm-up of the label layouts and the glyph atlas; the heap allocations per frame when asked.
void HeldFrames(benchmark::State& state, int count, double* allocationsPerFrame) {
    const FontScope fonts;
    ListPage list(count);
    for (int i = 0; i < 60; ++i)
        list.RunFrame();
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    std::uint64_t frames = 0;
    for (auto _ : state) {
        for (int i = 0; i < Frames; ++i)
            list.RunFrame();
        frames += Frames;
    }
    if (allocationsPerFrame != nullptr && frames > 0)
        *allocationsPerFrame =
            static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / static_cast<double>(frames);
    state.counters["selected"] = static_cast<double>(list.list->Selected());
}

void HeldList(benchmark::State& state) {
    HeldFrames(state, Profiles, &allocationsPerHeldFrame);
}
BENCHMARK(HeldList)->Unit(benchmark::kMillisecond);

// 10,000 profiles: no allocation per frame either.
void LongList(benchmark::State& state) {
    HeldFrames(state, 10000, &allocationsPerLongFrame);
}
BENCHMARK(LongList)->Unit(benchmark::kMillisecond);

// The same page with as many profiles as rows: the rows draw the same texts but the list never scrolls.
void ShortList(benchmark::State& state) {
    HeldFrames(state, 8, nullptr);
}
BENCHMARK(ShortList)->Unit(benchmark::kMillisecond);

void EmptyList(benchmark::State& state) {
    HeldFrames(state, 0, nullptr);
}
BENCHMARK(EmptyList)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter seconds;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, seconds))
        return 1;
    const double held = seconds.Seconds("HeldList");
    const double empty = seconds.Seconds("EmptyList");
    if (held > 0.0 && empty > 0.0)
        std::printf("%d profiles held down for %d frames: %.2f ms, the empty list %.2f ms; held / empty %.3f "
                    "(goal at most 1.5)\n",
                    Profiles, Frames, held * 1e3, empty * 1e3, held / empty);
    const double rows = seconds.Seconds("ShortList");
    if (held > 0.0 && rows > 0.0)
        std::printf("against a list of 8 profiles in its 8 rows (the same texts drawn, no scrolling): %.2f ms; "
                    "held / short %.3f\n",
                    rows * 1e3, held / rows);
    std::printf("heap allocations per frame of the held list: %.3f, of 10,000 profiles: %.3f (goal 0)\n",
                allocationsPerHeldFrame, allocationsPerLongFrame);
    return 0;
}
