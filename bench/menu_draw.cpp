// A drawn frame of the menus with the main menu open, two screen texts and a subtitle: Menu::Draw (goal
// under 2 % of a 16.67 ms frame, 333 us) against the same work called directly, without the menus'
// draw (the screen texts, the subtitles, the page's layout and its widgets drawn in the same canvas),
// goal at most 1.3 times the direct calls. Later page benchmarks add their pages here: the third game's
// chariot race records page (menu id 29) against its main menu, both drawn by Menu::Draw (goal under 2
// times the main menu).
#include "AlternatingTimes.h"
#include "HeapCount.h"
#include "TimeRatio.h"
#include "core/AppState.h"
#include "core/UIFrame.h"
#include "menus/Canvas.h"
#include "menus/MenuDraw.h"
#include "menus/Menus.h"
#include "menus/pages/MainMenu.h"
#include "multiplayer/pages/ChariotRaces.h"
#include "profiles/RaceRecords.h"
#include "resources/GameResourceLoader.h"
#include "resources/textures/TextureStore.h"
#include "subtitles/Subtitles.h"
#include "support/MenuImageDouble.h"
#include "support/TrueTypeFonts.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"
#include "ui/faces/TrueTypeFace.h"
#include "ui/gametext/CaptureSlots.h"
#include "ui/gametext/TutorialTexts.h"
#include "ui/subtitles/SubtitleDrawing.h"
#include "ui/subtitles/SubtitleFaceState.h"
#include "ui/widgets/Page.h"
#include "ui/widgets/TreeWalks.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace Menu = Engine::Menu;

constexpr double FrameBudgetUs = 16670.0 * 0.02;

std::vector<std::string> FontFiles() {
    return {Karnwick::Testing::DejaVuSansPath().string()};
}

// The second game's menus with TrueType font sets, a subtitle face and one subtitle on screen.
struct Scene {
    Scene() {
        Engine::Core::App().gameIndex = 1;
        Engine::UI::FontSets()[Engine::UI::MenuFontSet] = std::make_unique<Engine::UI::FontSet>(FontFiles());
        Engine::UI::FontSets()[Engine::UI::TutorialFontSet] = std::make_unique<Engine::UI::FontSet>(FontFiles());
        Engine::Subtitles::Faces().subtitleFace = Engine::UI::TrueType::Create(FontFiles());
        Engine::Subtitles::ActiveCues().push_back(&cue);
        Menu::SetMenuWindowSizeForTesting(1280, 960);
        Menu::ControllerState& c = Menu::Controller();
        c.menuLoader = &loader;
        Engine::UI::ChildList widgets;
        c.page = std::make_unique<Engine::UI::Page>(std::move(Menu::BuildMainMenu(widgets)));
        c.currentId = Menu::MainMenuId;
        c.fade = 1.0f;
    }
    ~Scene() {
        Menu::CloseMenus();
        Menu::Controller() = Menu::ControllerState{};
        Menu::SetMenuWindowSizeForTesting(0, 0);
        Engine::Subtitles::ActiveCues().clear();
        Engine::Subtitles::Faces().subtitleFace.reset();
        Engine::UI::ClearFontSets();
    }
    Engine::Subtitles::Cue cue{0.0f, 3.0f, true, "Deck", "A tone from the deck"};
    Engine::Resource::GameResourceLoader loader{nullptr};
};

Engine::Render::UIFrame& LastFrame() {
    static Engine::Render::UIFrame frame;
    return frame;
}

// The frame emptied for the next draw.
Engine::Render::UIFrame& Frame() {
    Engine::Render::UIFrame& frame = LastFrame();
    frame.width = 1280;
    frame.height = 960;
    frame.vertices.clear();
    frame.batches.clear();
    return frame;
}

// The two screen texts a script shows this frame.
void CaptureTexts() {
    Engine::Text::StoreCapturedText(Engine::Text::TutorialCaptureSlot,
                                    {"Hold to climb", 1.0f, 0.3f, 0.70f, 0.7f, 0.75f, 0.04f, 0xFFFFFF});
    Engine::Text::StoreCapturedText(Engine::Text::TutorialCaptureSlot,
                                    {"Press to jump", 1.0f, 0.3f, 0.78f, 0.7f, 0.83f, 0.04f, 0xFFFFFF});
}

void MenuFrame() {
    CaptureTexts();
    Menu::Draw(Frame());
    Engine::UI::EndTextFrame();
}

// The same texts, subtitle and page drawn directly in the canvas of the frame.
void DirectFrame(Engine::Resource::GameResourceLoader& loader) {
    CaptureTexts();
    Engine::Render::UIFrame& frame = Frame();
    Engine::UI::DrawCapturedTutorialTexts(frame);
    Engine::Subtitles::Draw(frame);
    const Menu::CanvasViewport viewport = Menu::ComputeCanvasViewport(1280.0f, 960.0f);
    const Engine::UI::DrawContext context{&frame, &loader, Menu::ViewportRect(viewport), 1.0f};
    Engine::UI::Page& page = *Menu::Controller().page;
    Engine::UI::UpdateLayoutOfList(page.Widgets());
    Engine::UI::DrawTree(page.Widgets(), context);
    Engine::UI::EndTextFrame();
}

void MainMenuFrame(benchmark::State& state) {
    Scene scene;
    for (int i = 0; i < 10; ++i) {
        MenuFrame();
        DirectFrame(scene.loader);
    }
    Karnwick::Bench::TimeAlternately(
        state, [] { MenuFrame(); }, [&scene] { DirectFrame(scene.loader); });
}
BENCHMARK(MainMenuFrame)->UseManualTime()->Repetitions(5)->Unit(benchmark::kMicrosecond);

// The quads of one frame of each, so that both are seen to draw the same.
void PrintQuads() {
    Scene scene;
    MenuFrame();
    const std::size_t engine = LastFrame().vertices.size() / 6;
    MenuFrame();
    DirectFrame(scene.loader);
    const std::size_t direct = LastFrame().vertices.size() / 6;
    std::printf("quads per frame: engine %zu, reference %zu\n", engine, direct);
}

// The third game's menus with the main menu and the chariot race records page built, the race pictures
// and the panel image as solid textures; the controller shows one page at a time.
struct RacePagesScene {
    RacePagesScene() {
        Engine::Core::App().gameIndex = 2;
        Engine::UI::FontSets()[Engine::UI::MenuFontSet] = std::make_unique<Engine::UI::FontSet>(FontFiles());
        Engine::Profiles::ChariotRacesAvailable = true;
        ownsStore = Engine::Resource::Textures::CurrentStore() == nullptr &&
                    Engine::Resource::Textures::CreateStore();
        for (const Engine::Profiles::ChariotRace& race : Engine::Profiles::ChariotRaceTable)
            AddSolidTexture(race.id, 0xFF806040u);
        AddSolidTexture(PanelKey, 0xFFFFFFFFu);
        Menu::SetMenuWindowSizeForTesting(1280, 960);
        Menu::ControllerState& c = Menu::Controller();
        c.menuLoader = &loader;
        c.fade = 1.0f;
        Engine::UI::ChildList widgets;
        mainMenu = std::make_unique<Engine::UI::Page>(std::move(Menu::BuildMainMenu(widgets)));
        records = std::make_unique<Engine::UI::ChariotRaces>();
    }
    ~RacePagesScene() {
        Menu::CloseMenus();
        Menu::Controller() = Menu::ControllerState{};
        Menu::SetMenuWindowSizeForTesting(0, 0);
        for (const Engine::Profiles::ChariotRace& race : Engine::Profiles::ChariotRaceTable)
            Engine::Resource::Textures::RemoveTexture(race.id);
        Engine::Resource::Textures::RemoveTexture(PanelKey);
        if (ownsStore)
            Engine::Resource::Textures::DestroyStore();
        Engine::Profiles::ChariotRacesAvailable = false;
        Engine::UI::ClearFontSets();
    }
    static void AddSolidTexture(std::uint32_t key, std::uint32_t colour) {
        Engine::Resource::Textures::InsertTexture(std::make_unique<Engine::Resource::Textures::Texture>(
            Karnwick::Testing::TwoToneTexture(key, 8, 8, colour, colour)));
    }
    // One frame of the menus with the page open as the menu id.
    void Draw(std::unique_ptr<Engine::UI::Page>& page, int id) {
        Menu::ControllerState& c = Menu::Controller();
        std::swap(c.page, page);
        c.currentId = id;
        Menu::Draw(Frame());
        Engine::UI::EndTextFrame();
        std::swap(c.page, page);
    }
    static constexpr std::uint32_t PanelKey = 0xCB000FBFu;
    static constexpr int RecordsId = 29;
    Engine::Resource::GameResourceLoader loader{nullptr};
    bool ownsStore = false;
    std::unique_ptr<Engine::UI::Page> mainMenu;
    std::unique_ptr<Engine::UI::Page> records;
};

void RecordsPageFrame(benchmark::State& state) {
    RacePagesScene scene;
    for (int i = 0; i < 10; ++i) {
        scene.Draw(scene.records, RacePagesScene::RecordsId);
        scene.Draw(scene.mainMenu, Menu::MainMenuId);
    }
    Karnwick::Bench::TimeAlternately(
        state, [&scene] { scene.Draw(scene.records, RacePagesScene::RecordsId); },
        [&scene] { scene.Draw(scene.mainMenu, Menu::MainMenuId); });
}
BENCHMARK(RecordsPageFrame)->UseManualTime()->Repetitions(5)->Unit(benchmark::kMicrosecond);

// The quads of one frame of each race bench page: the draw time follows them.
void PrintRacePageQuads() {
    RacePagesScene scene;
    scene.Draw(scene.records, RacePagesScene::RecordsId);
    const std::size_t records = LastFrame().vertices.size() / 6;
    scene.Draw(scene.mainMenu, Menu::MainMenuId);
    const std::size_t mainMenu = LastFrame().vertices.size() / 6;
    std::printf("quads per frame: records page %zu, main menu %zu\n", records, mainMenu);
}

// The heap allocations of one records page frame once its texts are laid out (goal 0).
void PrintRecordsPageAllocations() {
    RacePagesScene scene;
    for (int i = 0; i < 10; ++i)
        scene.Draw(scene.records, RacePagesScene::RecordsId);
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (int i = 0; i < 100; ++i)
        scene.Draw(scene.records, RacePagesScene::RecordsId);
    const std::uint64_t after = Karnwick::Bench::HeapAllocations();
    std::printf("heap allocations per records page frame: %.2f (goal 0)\n",
                static_cast<double>(after - before) / 100.0);
}

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::MedianReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double ratio = reporter.Counter("MainMenuFrame", "engine_per_reference");
    const double us = reporter.Seconds("MainMenuFrame") * 1e6;
    if (ratio > 0.0)
        std::printf("menu draw of the main menu with two screen texts and a subtitle: engine %.1f us (goal under "
                    "%.0f us, 2 %% of a 16.67 ms frame: %.2f %%), reference (the same drawn directly) %.1f us, "
                    "engine/reference time ratio %.3f (goal at most 1.3; median of the repetitions)\n",
                    us, FrameBudgetUs, us / 16670.0 * 100.0, reporter.Counter("MainMenuFrame", "reference_us"),
                    ratio);
    PrintQuads();
    const double records = reporter.Counter("RecordsPageFrame", "engine_per_reference");
    if (records > 0.0)
        std::printf("menu draw of the chariot race records page: %.1f us, the main menu (reference) %.1f us, "
                    "records/main menu time ratio %.3f (goal under 2; median of the repetitions)\n",
                    reporter.Seconds("RecordsPageFrame") * 1e6,
                    reporter.Counter("RecordsPageFrame", "reference_us"), records);
    PrintRacePageQuads();
    PrintRecordsPageAllocations();
    return 0;
}
