// The multiplayer lobby's frame update with two players connected and the session's state unchanged (the
// client and host revisions checked, the widgets left as they are, then the page's widget update) against
// the main menu's update in the same run; goal under 2 times the main menu's. Also the heap allocations
// of one unchanged lobby update (goal 0).
#include "AlternatingTimes.h"
#include "HeapCount.h"
#include "TimeRatio.h"
#include "core/AppState.h"
#include "menus/Menus.h"
#include "menus/pages/MainMenu.h"
#include "multiplayer/Session.h"
#include "multiplayer/pages/ConnectionPopup.h"
#include "multiplayer/pages/MultiplayerMenu.h"
#include "profiles/RaceRecords.h"
#include "resources/GameResourceLoader.h"
#include "support/RaceStubServer.h"
#include "support/TrueTypeFonts.h"
#include "ui/faces/FontSets.h"
#include "ui/widgets/Page.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace Menu = Engine::Menu;
namespace mp = Engine::Multiplayer;

// The third game's menus with a TrueType menu font, a lobby whose client is connected to a scripted race
// server in slot 0 with both players present, and the main menu built beside it.
struct Scene {
    Scene() {
        Engine::Core::App().gameIndex = 2;
        const std::vector<std::string> fonts{Karnwick::Testing::DejaVuSansPath().string()};
        Engine::UI::FontSets()[Engine::UI::MenuFontSet] = std::make_unique<Engine::UI::FontSet>(fonts);
        Engine::Profiles::MultiplayerMapsPresent = true;
        Menu::Controller().menuLoader = &loader;
        connected = Connect();
        Menu::Controller().page = std::make_unique<Engine::UI::MultiplayerMenu>(9);
        Menu::Controller().currentId = 9;
        Engine::UI::ChildList widgets;
        mainMenu = std::make_unique<Engine::UI::Page>(std::move(Menu::BuildMainMenu(widgets)));
    }
    ~Scene() {
        Menu::Controller().commands.clear();
        Menu::Controller().page.reset();
        mainMenu.reset();
        mp::EndMultiplayer();
        Menu::Controller() = Menu::ControllerState{};
        Engine::UI::ClearFontSets();
    }
    bool Connect() {
        std::string error;
        if (!mp::CreateSession() ||
            !mp::JoinSession(*mp::ActiveSession(), server.Address(), mp::MakeLocalIdentity(), error) ||
            !server.Accept() || !server.WaitFor<mp::Hello>() || !server.Send(mp::ServerWelcome{0}))
            return false;
        mp::RaceSnapshot snapshot;
        for (std::size_t slot = 0; slot < 2; ++slot) {
            snapshot.players[slot].name = slot == 0 ? "Tovrin" : "Bo";
            snapshot.players[slot].present = true;
            snapshot.players[slot].wins = 3;
            snapshot.players[slot].losses = 2;
        }
        snapshot.players[1].selectedCourse = "dv-sprint-1";
        if (!server.Send(snapshot))
            return false;
        return Karnwick::Testing::WaitUntil([&] {
            mp::ClientView view;
            mp::ActiveSession()->client.GetState(view);
            return view.connected && view.snapshot == snapshot;
        });
    }
    Karnwick::Testing::RaceStubServer server;
    Engine::Resource::GameResourceLoader loader{nullptr};
    std::unique_ptr<Engine::UI::Page> mainMenu;
    bool connected = false;
};

Engine::UI::FrameState Frame() {
    Engine::UI::FrameState frame;
    frame.dt = 1.0f / 60.0f;
    frame.pointer = {0.5f, 0.5f};
    frame.pointerActive = true;
    return frame;
}

void LobbyUpdate(benchmark::State& state) {
    Scene scene;
    if (!scene.connected) {
        state.SkipWithError("the lobby's client did not connect");
        return;
    }
    Engine::UI::Page& lobby = *Menu::Controller().page;
    const Engine::UI::FrameState frame = Frame();
    for (int i = 0; i < 10; ++i) {
        lobby.Update(frame);
        scene.mainMenu->Update(frame);
    }
    Karnwick::Bench::TimeAlternately(
        state, [&] { lobby.Update(frame); }, [&] { scene.mainMenu->Update(frame); });
}
BENCHMARK(LobbyUpdate)->UseManualTime()->Repetitions(5)->Unit(benchmark::kMicrosecond);

// The allocations of one lobby update once its texts are laid out.
void PrintAllocations() {
    Scene scene;
    if (!scene.connected)
        return;
    Engine::UI::Page& lobby = *Menu::Controller().page;
    const Engine::UI::FrameState frame = Frame();
    for (int i = 0; i < 10; ++i)
        lobby.Update(frame);
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (int i = 0; i < 100; ++i)
        lobby.Update(frame);
    const std::uint64_t after = Karnwick::Bench::HeapAllocations();
    std::printf("heap allocations per lobby update: %.2f (goal 0)\n", static_cast<double>(after - before) / 100.0);
}

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::MedianReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double ratio = reporter.Counter("LobbyUpdate", "engine_per_reference");
    if (ratio > 0.0)
        std::printf("lobby update with two players: %.2f us, main menu update (reference) %.2f us, "
                    "lobby/main menu time ratio %.3f (goal under 2; median of the repetitions)\n",
                    reporter.Seconds("LobbyUpdate") * 1e6, reporter.Counter("LobbyUpdate", "reference_us"), ratio);
    PrintAllocations();
    return 0;
}
