// How code that loads keeps the loading screen alive: loads open nested phases, report progress that only
// rises and call the pump often; the pump services window events every 16 ms and has the loading frame
// drawn at most once a second (the frame stays empty for the first five seconds of a load, then shows
// "Loading" with a progress bar). The events and the drawing are the program's (app/LoadingScreen.h),
// reached through the runtime hooks (core/RuntimeHooks.h); without them a pump only keeps its times.
//
// Each thread has its own load hooks: what long-running resource code (archive reads, resource requests,
// pack streaming) calls while it works. A phase installs the loading screen's for its length; a thread
// without hooks neither pumps nor reports.
#pragma once

#include <atomic>
#include <cstdint>

namespace Engine::Core::LoadingScreen {

using PumpHook = void (*)();
using RangedProgressHook = void (*)(std::uint64_t done, std::uint64_t total);

struct ThreadLoadHooks {
    PumpHook pump = nullptr;
    RangedProgressHook rangedProgress = nullptr;
    // Maps a sub-load's done/total onto the phase's 0..1.
    float rangeStart = 0.0f;
    float rangeEnd = 0.0f;
};

// The calling thread's hooks.
ThreadLoadHooks& ThreadHooks();

// Calls the thread's pump hook when one is installed.
inline void CallPumpHook() {
    if (const PumpHook pump = ThreadHooks().pump)
        pump();
}

// A pair of load hooks kept aside to be put back.
struct Hooks {
    PumpHook pump = nullptr;
    RangedProgressHook progress = nullptr;
};

// A kept progress range.
struct ProgressRange {
    float start = 0.0f;
    float end = 0.0f;
};

struct State {
    int depth = 0;
    std::atomic<float> progress{0.0f};
    std::int64_t startTime = 0;
    std::int64_t nextPumpTime = 0;
    std::int64_t nextDrawTime = 0;
    bool pumping = false;
};

inline constexpr std::int64_t PumpIntervalMicros = 16'000;
inline constexpr std::int64_t DrawIntervalMicros = 1'000'000;
inline constexpr std::int64_t ShowAfterMicros = 5'000'000;

State& Data();

// Starts the loading screen unless it is already active.
void Begin();
// Puts kept hooks back as this thread's hooks.
void RestoreCallbacks(const Hooks& kept);
void ReportProgress(float progress);
// This thread's ranged progress hook.
void ReportRangedProgress(std::uint64_t done, std::uint64_t total);
void Pump();
// Services the window's events now, through the program's event pump of long loads (a thread that waits
// on a loader thread calls it); nothing without it.
void PumpEvents();
// Whether a draw at now shows the word and the bar: the load has run strictly more than five seconds.
bool ShowsLoadingFrame(std::int64_t now);

// One loading phase for the length of the scope; the outermost end resyncs the clock.
class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    Hooks keptHooks_;
    ProgressRange keptRange_;
};

// Closes a phase: restores the kept range and hooks (the scope's end).
void End(const Hooks& keptHooks, const ProgressRange& keptRange);

} // namespace Engine::Core::LoadingScreen
