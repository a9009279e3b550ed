/*
 * Drives the loading screen from inside long loads. A Scope installs Pump and ReportRangedProgress
 * as the thread's hooks and calls Begin, which resets the shared State when no load is active;
 * loading code then calls back through those hooks until End puts the earlier hooks and range
 * back. Hooks and range belong to each thread, while State is one for the process, with progress
 * its only atomic field.
 */
#include "core/LoadHooks.h"

#include "core/AppState.h"
#include "core/CallTrace.h"
#include "core/Clock.h"
#include "core/RuntimeHooks.h"

#include <algorithm>
#include <cmath>

namespace Engine::Core::LoadingScreen {
namespace {

// Nothing inside a draw may pump or report progress; the hooks come back however the draw ends.
Hooks KeepHooks() {
    return {ThreadHooks().pump, ThreadHooks().rangedProgress};
}

void InstallHooks(PumpHook pump, RangedProgressHook progress) {
    ThreadHooks().pump = pump;
    ThreadHooks().rangedProgress = progress;
}

ProgressRange KeepRange() {
    return {ThreadHooks().rangeStart, ThreadHooks().rangeEnd};
}

void SetRange(const ProgressRange& range) {
    ThreadHooks().rangeStart = range.start;
    ThreadHooks().rangeEnd = range.end;
}

class HooksOff {
public:
    HooksOff() : kept_(KeepHooks()) { InstallHooks(nullptr, nullptr); }
    ~HooksOff() { RestoreCallbacks(kept_); }
    HooksOff(const HooksOff&) = delete;
    HooksOff& operator=(const HooksOff&) = delete;

private:
    Hooks kept_;
};

} // namespace

ThreadLoadHooks& ThreadHooks() {
    thread_local ThreadLoadHooks hooks;
    return hooks;
}

State& Data() {
    static State state;
    return state;
}

void RestoreCallbacks(const Hooks& kept) {
    InstallHooks(kept.pump, kept.progress);
}

void Begin() {
    AppState& app = App();
    if (app.loadingActive)
        return;
    State& state = Data();
    // Zeroed deadlines make both the events and the draw due in the Pump below, without waiting
    // out an interval.
    state.progress.store(0.0f, std::memory_order_release);
    state.nextDrawTime = 0;
    state.nextPumpTime = 0;
    state.startTime = Clock::NowMicros();
    app.loadingActive = true;
    Pump();
}

Scope::Scope() : keptHooks_(KeepHooks()), keptRange_(KeepRange()) {
    InstallHooks(&Pump, &ReportRangedProgress);
    Begin();
    State& state = Data();
    // Only the outermost phase clears the range; a nested one keeps mapping into the range its
    // caller had set.
    if (state.depth == 0)
        SetRange(ProgressRange{});
    ++state.depth;
}

Scope::~Scope() {
    End(keptHooks_, keptRange_);
}

void End(const Hooks& keptHooks, const ProgressRange& keptRange) {
    SetRange(keptRange);
    State& state = Data();
    // The test sees the depth before the decrement, so 1 means the outermost phase is closing.
    // loadingActive falls before the ended hook runs, which makes any Pump from inside that hook
    // return at once.
    if (state.depth-- == 1) {
        AppState& app = App();
        app.loadingActive = false;
        if (const auto ended = Core::Hooks().loadingEnded)
            ended();
        const auto elapsed =
            static_cast<std::int64_t>(Clock::ActiveNanos() - Clock::Data().frameStartActiveNs);
        if (elapsed >= 0)
            Clock::RequestExtraStepMicros(std::min<std::int64_t>(elapsed / 1000, Clock::FrameDeltaCapMicros));
        Clock::Resync();
    }
    RestoreCallbacks(keptHooks);
}

void ReportProgress(float x) {
    // An infinity must be dropped here, since clamping would turn it into a full bar that could
    // never fall again.
    if (!App().loadingActive || !std::isfinite(x))
        return;
    x = std::clamp(x, 0.0f, 1.0f);
    std::atomic<float>& progress = Data().progress;
    float seen = progress.load(std::memory_order_acquire);
    // A failed exchange reloads seen, so the loop ends once another thread has stored an equal or
    // higher value: with 0.6 stored, a late 0.5 changes nothing.
    while (seen < x && !progress.compare_exchange_weak(seen, x, std::memory_order_acq_rel)) {
    }
}

void ReportRangedProgress(std::uint64_t done, std::uint64_t total) {
    if (total == 0)
        return;
    const ThreadLoadHooks& hooks = ThreadHooks();
    // With a range of 0.2 to 0.6, 1 done of 4 reports 0.2 + 0.4 * 1 / 4 = 0.3.
    ReportProgress(hooks.rangeStart + (hooks.rangeEnd - hooks.rangeStart) * static_cast<float>(done) /
                                          static_cast<float>(total));
}

void Pump() {
    AppState& app = App();
    State& state = Data();
    if (!app.loadingActive || state.pumping)
        return;
    const std::int64_t now = Clock::NowMicros();
    if (now < state.nextPumpTime && now < state.nextDrawTime)
        return;
    state.pumping = true;
    // Clears the flag on every way out, exceptions included; a flag left set would stop all later
    // pumps.
    struct PumpingFlag {
        bool& flag;
        ~PumpingFlag() { flag = false; }
    } pumping{state.pumping};

    if (now >= state.nextPumpTime) {
        CallTrace::Note("loading pump events");
        PumpEvents();
        // The next time counts from a fresh clock reading, so slow event handling does not make
        // the next pump due immediately.
        state.nextPumpTime = Clock::NowMicros() + PumpIntervalMicros;
    }
    // Tested after the events, so a quit they have just requested already skips this draw.
    if (now >= state.nextDrawTime && !app.quitRequested) {
        const bool show = ShowsLoadingFrame(now);
        if (const auto draw = Core::Hooks().drawLoadingFrame) {
            HooksOff off;
            draw(show);
        }
        state.nextDrawTime = Clock::NowMicros() + DrawIntervalMicros;
    }
}

void PumpEvents() {
    if (const auto pumpEvents = Core::Hooks().pumpLoadingEvents)
        pumpEvents();
}

bool ShowsLoadingFrame(std::int64_t now) {
    return now - Data().startTime > ShowAfterMicros;
}

} // namespace Engine::Core::LoadingScreen
