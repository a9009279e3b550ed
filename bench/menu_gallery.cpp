// The largest gallery, the second game's 30 environments, per frame: its layout (with the check of the
// unlock words and dust credits), update and draw, against the same frame of the extra features page,
// the list of page buttons the galleries are opened from (goal: at most 2 times its time). Menu texts
// and thumbnail images are absent (the same for both pages): labels show the lookup's fallback and the
// images draw nothing, so the figures compare the pages' own work.
#include "TimeRatio.h"
#include "core/AppState.h"
#include "core/UIFrame.h"
#include "menus/pages/ExtraFeatures.h"
#include "menus/pages/Gallery.h"
#include "movies/MovieRequest.h"
#include "support/TrueTypeFonts.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t EnvironmentsCategory = 1;

struct GameScope {
    GameScope() : savedGame(Engine::Core::App().gameIndex), savedKeep(Engine::Movies::Request().keepGameSounds) {
        Engine::Core::App().gameIndex = 1;
        Engine::UI::FontSets()[Engine::UI::MenuFontSet] = std::make_unique<Engine::UI::FontSet>(
            std::vector<std::string>{Karnwick::Testing::DejaVuSansPath().string()});
    }
    ~GameScope() {
        Engine::UI::ClearFontSets();
        Engine::Movies::Request().keepGameSounds = savedKeep;
        Engine::Core::App().gameIndex = savedGame;
    }
    int savedGame;
    bool savedKeep;
};

void Frames(benchmark::State& state, Engine::UI::Page& page) {
    Engine::Render::UIFrame frame;
    frame.width = 1280;
    frame.height = 960;
    Engine::UI::DrawContext context;
    context.frame = &frame;
    context.viewport = {0.0f, 0.0f, 1.0f, 1.0f};
    Engine::UI::PointerState pointer;
    pointer.pointer = {0.3f, 0.4f};
    pointer.pointerActive = true;
    pointer.viewport = context.viewport;
    Engine::UI::FrameState tick;
    tick.pointer = pointer.pointer;
    tick.pointerActive = true;
    tick.dt = 1.0f / 60.0f;
    tick.realElapsed = 1.0 / 60.0;
    for (auto _ : state) {
        frame.vertices.clear();
        frame.batches.clear();
        page.Layout(pointer);
        page.Update(tick);
        page.Draw(context);
        Engine::UI::EndTextFrame();
        benchmark::DoNotOptimize(frame.vertices.data());
    }
    state.counters["vertices"] = static_cast<double>(frame.vertices.size());
}

void GalleryFrame(benchmark::State& state) {
    const GameScope scope;
    Engine::UI::Gallery page(EnvironmentsCategory, std::nullopt);
    Frames(state, page);
}
BENCHMARK(GalleryFrame)->Unit(benchmark::kMicrosecond);

void ExtraFeaturesFrame(benchmark::State& state) {
    const GameScope scope;
    Engine::UI::ExtraFeatures page;
    Frames(state, page);
}
BENCHMARK(ExtraFeaturesFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter seconds;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, seconds))
        return 1;
    const double gallery = seconds.Seconds("GalleryFrame");
    const double reference = seconds.Seconds("ExtraFeaturesFrame");
    if (gallery > 0.0 && reference > 0.0)
        std::printf("gallery of 30 environments per frame: %.2f us, extra features page %.2f us; ratio %.2f "
                    "(goal at most 2)\n",
                    gallery * 1e6, reference * 1e6, gallery / reference);
    return 0;
}
