// An options-like page of 60 widgets (20 rows of a label, a button and a selector in a menu frame) with
// DejaVuSans as the menu font set: its layout with the label caches warm against the same layout of a
// freshly built page (goal: warm at most 0.2 of cold), and its update plus draw per frame (goal under
// 2 % of a 16.67 ms frame).
#include "TimeRatio.h"
#include "core/UIFrame.h"
#include "support/TrueTypeFonts.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/MenuFrame.h"
#include "ui/widgets/Page.h"
#include "ui/widgets/Selector.h"
#include "ui/widgets/Text.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Sizes the page and, times the three widgets of a row, the widget count main prints: 20 * 3 = 60.
// The title and the footer's Back button are not in that count.
constexpr int Rows = 20;

// Each benchmark declares one of these before its page. Locals go in reverse order, so the page is
// destroyed while the font set still exists, and the menu set never outlives the benchmark that
// installed it.
struct FontScope {
    FontScope() {
        Engine::UI::FontSets()[Engine::UI::MenuFontSet] = std::make_unique<Engine::UI::FontSet>(
            std::vector<std::string>{Karnwick::Testing::DejaVuSansPath().string()});
    }
    ~FontScope() { Engine::UI::ClearFontSets(); }
};

// Builds the whole tree and hands its ownership to the caller. The raw pointers taken on the way
// serve only to fill in the page here; no layout has run when it returns, which is what LayoutCold
// relies on.
std::unique_ptr<Engine::UI::Page> OptionsPage() {
    using namespace Engine::UI;
    auto page = std::make_unique<Page>();
    MenuFrame* frame = AddMenuFrame(page->Widgets(), 0);
    frame->SetTitle("Video options");
    Container* body = frame->SetBodyPanel(true, 0.8f);
    body->linePitch = 0.04f;
    for (int i = 0; i < Rows; ++i) {
        Container* row = AddContainer(body->OwnChildren(), 1);
        row->spacing = 0.01f;
        Text* label = AddText(row->OwnChildren(), "Setting number " + std::to_string(i));
        row->SetChildLayout(label, 2.0f);
        Button* reset = AddButton(row->OwnChildren(), "Default");
        row->SetChildLayout(reset, 1.0f);
        SelectorStyle style;
        style.rect = {0.0f, 0.0f, 0.25f, 0.035f};
        style.textSize = 0.03f;
        Selector* selector = AddSelector(row->OwnChildren(), style, {"Low", "Medium", "High", "Ultra"}, 1);
        row->SetChildLayout(selector, 2.0f);
    }
    AddButton(frame->footer->OwnChildren(), "Back");
    return page;
}

// The same input on every call, a pointer at the middle of a unit viewport, so repeated layouts
// differ only in what the page has kept from earlier ones.
Engine::UI::PointerState Pointer() {
    Engine::UI::PointerState state;
    state.pointer = {0.5f, 0.5f};
    state.pointerActive = true;
    state.viewport = {0.0f, 0.0f, 1.0f, 1.0f};
    return state;
}

// Only the first layout of each new page is timed. The font set is made once outside the loop, so
// its loading is not part of the cold figure.
void LayoutCold(benchmark::State& state) {
    const FontScope fonts;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Engine::UI::Page> page = OptionsPage();
        state.ResumeTiming();
        page->Layout(Pointer());
        benchmark::DoNotOptimize(page.get());
        // The page's destruction is kept out of the time as well. The timer must run again before
        // the iteration ends, because the library stops it itself after the last one.
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(LayoutCold)->Unit(benchmark::kMicrosecond);

void LayoutWarm(benchmark::State& state) {
    const FontScope fonts;
    std::unique_ptr<Engine::UI::Page> page = OptionsPage();
    // This untimed layout fills the caches, so every timed one finds them warm.
    page->Layout(Pointer());
    for (auto _ : state) {
        page->Layout(Pointer());
        benchmark::DoNotOptimize(page.get());
    }
}
BENCHMARK(LayoutWarm)->Unit(benchmark::kMicrosecond);

void UpdateAndDraw(benchmark::State& state) {
    const FontScope fonts;
    std::unique_ptr<Engine::UI::Page> page = OptionsPage();
    Engine::Render::UIFrame frame;
    frame.width = 1280;
    frame.height = 960;
    Engine::UI::DrawContext context;
    context.frame = &frame;
    context.viewport = {0.0f, 0.0f, 1.0f, 1.0f};
    Engine::UI::FrameState tick;
    tick.pointer = {0.5f, 0.5f};
    tick.pointerActive = true;
    tick.dt = 1.0f / 60.0f;
    tick.realElapsed = 1.0 / 60.0;
    for (auto _ : state) {
        // Emptied for each frame, so that the vertex counter read after the loop is that of the
        // last frame and not a running total.
        frame.vertices.clear();
        frame.batches.clear();
        // Layout and the end of the text frame are inside the timed part too, so the time main
        // prints as update and draw covers all four calls.
        page->Layout(Pointer());
        page->Update(tick);
        page->Draw(context);
        Engine::UI::EndTextFrame();
        benchmark::DoNotOptimize(frame.vertices.data());
    }
    state.counters["vertices"] = static_cast<double>(frame.vertices.size());
}
BENCHMARK(UpdateAndDraw)->Unit(benchmark::kMicrosecond);

} // namespace

// The goals are only printed: a missed one still exits with 0, and only a failed benchmark run
// gives 1.
int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter seconds;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, seconds))
        return 1;
    const double cold = seconds.Seconds("LayoutCold");
    const double warm = seconds.Seconds("LayoutWarm");
    const double frame = seconds.Seconds("UpdateAndDraw");
    // Both times must be positive, which also keeps the division valid. Warm 50 us against cold
    // 500 us prints 0.100, within the goal.
    if (cold > 0.0 && warm > 0.0)
        std::printf("layout of a %d-widget page: warm %.1f us, cold %.1f us; warm / cold %.3f (goal at most 0.2)\n",
                    Rows * 3, warm * 1e6, cold * 1e6, warm / cold);
    // A frame of 0.0002 s prints as 0.200 ms and 0.0002 / 0.016667 * 100 = 1.20 %.
    if (frame > 0.0)
        std::printf("update and draw of the page: %.3f ms, %.2f %% of a 16.67 ms frame (goal under 2 %%)\n",
                    frame * 1e3, frame / 0.016667 * 100.0);
    return 0;
}
