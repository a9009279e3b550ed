// The debug UI frame on SDL's dummy video driver: BuildDebugUiFrame with the diagnostics window shown and
// the game debug-paused (every block, a player with a contact, the Post-FX header open) against the same
// frame with the overlay hidden, which is all that normal play runs (the new-frame and render steps).
#include "TimeRatio.h"
#include "core/AppState.h"
#include "debug/DebugUi.h"
#include "debug/FreeCamera.h"
#include "support/DebugWorldKit.h"
#include "support/ImGuiTestContext.h"

#include <benchmark/benchmark.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <memory>

namespace {

using namespace Karnwick::Testing;

struct DebugUiScene {
    DebugWorldKit kit;
    DebugUiTestContext ui;

    DebugUiScene() {
        vur::ziz::GameObject& player = kit.Player({1, 2, 3}, 0.5f);
        DebugWorldKit::SetVelocity(player, {3, 4, 0});
        kit.Partner(player, "Crate", 0x1234);
        Engine::Debug::FreeCameraState& camera = Engine::Debug::FreeCamera();
        camera.enabled = true;
        camera.viewWorld = &kit.World();
        // The Post-FX header open (ImGui keeps its state by ID).
        Engine::Core::App().diagnosticsVisible = true;
        Engine::Core::App().debugPaused = true;
        ui.Frame();
        ui.Frame();
        if (ImGuiWindow* window = ui.Diagnostics())
            window->StateStorage.SetInt(ui.BlockItemId("##PostFxBlock", "Post-FX"), 1);
    }
};

DebugUiScene& Scene() {
    static DebugUiScene scene;
    return scene;
}

void Frames(benchmark::State& state, bool shown) {
    DebugUiScene& scene = Scene();
    if (!scene.ui.Started()) {
        state.SkipWithError("the debug UI did not start");
        return;
    }
    Engine::Core::App().diagnosticsVisible = shown;
    Engine::Core::App().debugPaused = true;
    for (int frame = 0; frame < 4; ++frame)
        Engine::Debug::BuildDebugUiFrame();
    for (auto _ : state)
        benchmark::DoNotOptimize(Engine::Debug::BuildDebugUiFrame());
    state.counters["vertices"] = ImGui::GetDrawData() ? ImGui::GetDrawData()->TotalVtxCount : 0;
}

void ShownPausedDebugUiFrame(benchmark::State& state) {
    Frames(state, true);
}
BENCHMARK(ShownPausedDebugUiFrame)->Unit(benchmark::kMicrosecond);

void HiddenDebugUiFrame(benchmark::State& state) {
    Frames(state, false);
}
BENCHMARK(HiddenDebugUiFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return Karnwick::Bench::RunWithRatios(
        argc, argv,
        {{"the debug UI frame shown and paused against the same frame hidden (goal below 3)",
          "ShownPausedDebugUiFrame", "HiddenDebugUiFrame"}});
}
