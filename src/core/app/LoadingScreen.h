// The loading screen: loads open nested phases, report progress that only rises and call the pump
// often; the pump services window events every 16 ms and draws at most once a second. The frame stays
// empty for the first five seconds of a load, then shows "Loading" with a progress bar.
#pragma once

#include "core/LoadHooks.h"
#include "core/UIFrame.h"

#include <atomic>
#include <cstdint>

namespace Engine::Core::LoadingScreen {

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
// Whether a draw at now shows the word and the bar: the load has run strictly more than five seconds.
bool ShowsLoadingFrame(std::int64_t now);
// The loading frame, bound to whether the load has run long enough to be shown.
void DrawFrame(Render::UIFrame& frame, bool show);
void DrawBar(Render::UIFrame& frame, float fraction, std::uint32_t colour);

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
