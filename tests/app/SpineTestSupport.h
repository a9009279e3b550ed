// Shared set-up of the shell's tests: fresh shell state, a tick source the test moves, and a recorder
// of the call trace.
#pragma once

#include "core/AppState.h"
#include "core/CallTrace.h"
#include "core/Clock.h"
#include "core/ScratchPool.h"
#include "app/LoadingScreen.h"
#include "debug/DebugTools.h"
#include "menus/Menus.h"
#include "movies/Movies.h"
#include "multiplayer/Race.h"
#include "render/Renderer.h"
#include "world/containers/Containers.h"
#include "world/containers/WorldSession.h"
#include "world/rewind/Rewind.h"

#include "support/ScriptMachineState.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Karnwick::Testing {

// The ticks (ns) that the clock reads while a ManualTicks lives.
inline std::uint64_t manualTicks = 1'000'000'000;

inline std::uint64_t ReadManualTicks() {
    return manualTicks;
}

struct ManualTicks {
    ManualTicks() {
        manualTicks = 1'000'000'000;
        Engine::Core::Clock::SetTickSourceForTesting(&ReadManualTicks);
    }
    ~ManualTicks() { Engine::Core::Clock::SetTickSourceForTesting(nullptr); }
    void AdvanceMicros(std::int64_t micros) { manualTicks += static_cast<std::uint64_t>(micros) * 1000; }
};

class TraceRecorder {
public:
    TraceRecorder() { Engine::Core::CallTrace::SetObserver(&Record, this); }
    ~TraceRecorder() { Engine::Core::CallTrace::SetObserver(nullptr, nullptr); }
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    std::vector<std::string> calls;

    bool Saw(const std::string& name) const {
        for (const auto& call : calls)
            if (call == name)
                return true;
        return false;
    }
    void Clear() { calls.clear(); }

private:
    static void Record(void* self, const char* name) {
        static_cast<TraceRecorder*>(self)->calls.emplace_back(name);
    }
};

// Fresh shell state with the clock reset on the manual ticks; the clock's first frame resyncs at now.
// Everything here is process-wide, as the program's own state is.
inline void ResetShell() {
    Engine::Core::App() = Engine::Core::AppState{};
    Engine::Core::SetAppActivity(true);
    Engine::Core::Clock::Reset();
}

// The shell's process-wide state as a fresh process has it, when the test starts and again when it
// ends, so that no test sees what another left: the shell, the menus, the movie, the free camera,
// the renderer's readiness, the world session and containers, the rewind recorder, the loading
// screen, the race hooks and the step scratch pool. A fixture holds one as its first member.
class ShellState {
public:
    ShellState() { Reset(); }
    ~ShellState() { Reset(); }
    ShellState(const ShellState&) = delete;
    ShellState& operator=(const ShellState&) = delete;

private:
    // What a start-up's engine core set-up installs.
    EngineCoreInstallsGuard engineCore_;

public:
    static void Reset() {
        ResetShell();
        Engine::Menu::Controller() = Engine::Menu::ControllerState{};
        Engine::Movies::ClearState();
        Engine::Debug::FreeCamera() = {};
        Engine::Render::Selection() = {};
        Engine::Render::Flags() = {};
        Engine::World::Rewind::DestroyRecorder();
        Engine::World::Containers::ClearRegistry();
        Engine::World::Session() = Engine::World::SessionState{};
        Engine::Multiplayer::ActiveRaceHooks() = nullptr;
        Engine::Core::DestroyScratchPool();
        auto& loading = Engine::Core::LoadingScreen::Data();
        loading.depth = 0;
        loading.progress = 0.0f;
        loading.startTime = 0;
        loading.nextPumpTime = 0;
        loading.nextDrawTime = 0;
        loading.pumping = false;
        Engine::Core::LoadingScreen::ThreadHooks() = {};
    }
};

} // namespace Karnwick::Testing
