// The race's share of a frame: the frame hook (the client's view taken under the session mutex, mirrored
// into the tracker, the tracker's commands sent) and the race display drawn into a 1280 x 720 UI frame,
// for a networked marathon with both players racing and three trap markers, the client connected to a
// scripted server on the loopback. Prints the time of one frame's race work as a share of the 16.67 ms
// frame (goal under 0.5 %) and the heap allocations of a warm frame (goal 0).
#include "AlternatingTimes.h"
#include "HeapCount.h"
#include "TimeRatio.h"
#include "core/AppState.h"
#include "core/UIFrame.h"
#include "menus/Canvas.h"
#include "multiplayer/Race.h"
#include "multiplayer/RaceGlobals.h"
#include "multiplayer/RaceHooks.h"
#include "multiplayer/RaceHud.h"
#include "multiplayer/RaceMenuCalls.h"
#include "multiplayer/Session.h"
#include "profiles/RaceRecords.h"
#include "support/MenuImageDouble.h"
#include "support/RaceSnapshots.h"
#include "support/RaceStubServer.h"
#include "ui/DrawContext.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace {

namespace mp = Engine::Multiplayer;

constexpr double FrameSeconds = 1.0 / 60.0;

// The scripted server, the connected session and a racing marathon with three of slot 0's traps out.
struct RaceScene {
    Karnwick::Testing::RaceStubServer server;
    Karnwick::Testing::MenuImageDouble images;
    Engine::Render::UIFrame frame;
    Engine::UI::DrawContext context;
    bool ready = false;

    RaceScene() {
        Engine::Core::App().gameIndex = 0;
        images.AddMenuImage(2, 4, 4, 0xFFFFFFFFu);
        Engine::Profiles::MultiplayerMapsPresent = true;
        mp::SetActiveSession(std::make_unique<mp::Session>());
        mp::Session& session = *mp::ActiveSession();
        mp::SessionIdentity identity;
        identity.playerName = "Ann";
        std::string error;
        if (!mp::JoinSession(session, server.Address(), identity, error) || !server.Accept() ||
            !server.WaitFor<mp::Hello>())
            return;
        mp::RaceSnapshot snapshot = Karnwick::Testing::LoadingRaceSnapshot("dv-marathon-1", 7);
        if (!mp::BeginRace(snapshot, 0))
            return;
        snapshot.phase = mp::RacePhase::Racing;
        snapshot.players[0].loaded = snapshot.players[1].loaded = true;
        snapshot.players[1].checkpoint = 1;
        snapshot.players[1].sectionProgress = 30;
        server.Send(mp::ServerWelcome{0});
        server.Send(snapshot);
        if (!Karnwick::Testing::WaitUntil([&] {
                mp::RaceFrameHook();
                return mp::CurrentRaceTracker().Snapshot().phase == mp::RacePhase::Racing;
            }))
            return;
        const mp::RaceTracker& tracker = mp::CurrentRaceTracker();
        const std::uint32_t world = mp::SectionTable()[tracker.Route()[0]].currentWorldKey;
        for (std::uint32_t n : {0u, 1u, 2u})
            mp::CurrentRaceTracker().HandleRaceEvent(world, mp::SwitchPulledCode | n);
        mp::RaceFrameHook();
        mp::PlayAnnouncements();
        frame.width = 1280;
        frame.height = 720;
        const Engine::Menu::CanvasViewport viewport = Engine::Menu::ComputeCanvasViewport(1280.0f, 720.0f);
        context = {&frame, nullptr, Engine::Menu::ViewportRect(viewport), 1.0f};
        ready = tracker.TrapMarkers().size() == 3;
    }
    ~RaceScene() {
        mp::ResetRaceState();
        mp::SetActiveSession(nullptr);
    }
    void Frame() {
        frame.vertices.clear();
        frame.batches.clear();
        mp::RaceFrameHook();
        mp::RaceHud(context);
    }
};

RaceScene& Scene() {
    static RaceScene scene;
    return scene;
}

void RaceFrame(benchmark::State& state) {
    RaceScene& scene = Scene();
    if (!scene.ready) {
        state.SkipWithError("the race scene did not come up");
        return;
    }
    for (auto _ : state) {
        scene.Frame();
        benchmark::DoNotOptimize(scene.frame.vertices.data());
    }
    state.counters["quads"] = static_cast<double>(scene.frame.vertices.size() / 6);
}
BENCHMARK(RaceFrame)->Repetitions(5);

double AllocationsPerFrame() {
    RaceScene& scene = Scene();
    scene.Frame();
    constexpr int Count = 100;
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (int n = 0; n < Count; ++n)
        scene.Frame();
    return static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / Count;
}

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::MedianReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double seconds = reporter.Seconds("RaceFrame");
    if (seconds > 0.0)
        std::printf("race frame hook and display of a networked marathon (both players, three markers): "
                    "%.2f us, %.3f %% of the 16.67 ms frame (goal under 0.5 %%)\n",
                    seconds * 1e6, 100.0 * seconds / FrameSeconds);
    std::printf("heap allocations per warm frame: %.2f (goal 0)\n", AllocationsPerFrame());
    return 0;
}
