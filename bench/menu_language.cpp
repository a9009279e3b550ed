// The language page's switch: ApplyTextLanguage between the game folder's own language and a language
// pack, with the page built again in the new texts, against what start-up does to load the same language
// (LoadTextLanguage, then LoadMenuResources), timed in turn in every iteration. The first game's folder:
// a data archive of the menu images, savepoint pictures and font in the folder and in the pack. Closes
// with the engine/reference ratio (goal: at most 1.5).
#include "AlternatingTimes.h"
#include "TimeRatio.h"
#include "core/AppState.h"
#include "core/config/Settings.h"
#include "menus/MenuImages.h"
#include "menus/MenuResources.h"
#include "menus/Menus.h"
#include "menus/TextLanguageSwitch.h"
#include "menus/options/LanguagePage.h"
#include "resources/GameResourceLoader.h"
#include "resources/textures/Registry.h"
#include "resources/textures/TextureStore.h"
#include "support/MenuArchiveFixture.h"
#include "support/TempFolder.h"
#include "text/MenuLocalization.h"
#include "text/TextLanguages.h"
#include "ui/faces/FontSets.h"
#include "ui/fonts/MenuFont.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

namespace kt = Karnwick::Testing;
namespace tx = Engine::Resource::Textures;

void Switch(benchmark::State& state) {
    kt::TempFolder folder;
    Engine::Core::App().gameIndex = 0;
    kt::WriteMenuVurData(folder.Path());
    kt::WriteMenuVurData(folder / "Languages/Alpha");
    tx::InstallStore(std::make_unique<tx::Store>());
    tx::ResetRegistry();
    Engine::Resource::GameResourceLoader loader(nullptr);
    Engine::Menu::Controller().menuLoader = &loader;
    Engine::Text::DiscoverTextLanguages();
    if (Engine::Text::TextLanguages().size() != 2 || !Engine::Text::LoadTextLanguage(0) ||
        !Engine::Menu::LoadMenuResources(loader)) {
        state.SkipWithError("the languages did not load");
        return;
    }
    const std::string names[2] = {Engine::Text::TextLanguages()[0].name,
                                  Engine::Text::TextLanguages()[1].name};
    std::size_t next = 1;
    bool ok = true;
    Karnwick::Bench::TimeAlternately(
        state,
        [&] {
            ok = Engine::Menu::ApplyTextLanguage(names[next]) && ok;
            Engine::UI::LanguageOptions page;
            benchmark::DoNotOptimize(page.Widgets().size());
        },
        [&] {
            ok = Engine::Text::LoadTextLanguage(next) && Engine::Menu::LoadMenuResources(loader) && ok;
            next = 1 - next;
        });
    if (!ok)
        state.SkipWithError("a switch or a load failed");
    Engine::Menu::Controller().menuLoader = nullptr;
    Engine::Menu::ReleaseMenuImages();
    Engine::Text::ReleaseMenuFonts();
    Engine::UI::ClearFontSets();
    Engine::Text::UnloadTextLanguage();
    Engine::Text::ClearMenuLocalization();
    tx::InstallStore(nullptr);
}
BENCHMARK(Switch)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::MedianReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("Language switch from the page: engine %.1f us, reference (start-up's load) %.1f us, "
                "engine/reference %.2f (median of the repetitions' ratios; goal at most 1.5)\n",
                reporter.Seconds("Switch") * 1e6, reporter.Counter("Switch", "reference_us"),
                reporter.Counter("Switch", "engine_per_reference"));
    return 0;
}
