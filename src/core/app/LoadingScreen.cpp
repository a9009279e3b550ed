/*
 * Keeps the window responsive and shows progress while a load blocks the main loop. A Scope
 * installs Pump and ReportRangedProgress as the thread's hooks and the load calls them as it
 * works. Pump services events and draws when each is due, and the draw reads the shared progress.
 * Ending the outermost scope hands input and clock back to the game, and every end restores the
 * hooks and range it found.
 */
#include "core/app/LoadingScreen.h"

#include "core/AppState.h"
#include "core/CallTrace.h"
#include "core/Clock.h"
#include "core/app/EventPump.h"
#include "core/app/Startup.h"
#include "input/Input.h"
#include "render/Renderer.h"
#include "render/dx9/Direct3D9.h"
#include "text/EngineText.h"
#include "ui/TextDrawing.h"

#include <algorithm>
#include <cmath>

namespace Engine::Core::LoadingScreen {
namespace {

// Fractions of the frame: the bar runs from 0.05 to 0.95 across and ends at 0.95 down.
constexpr float BarLeft = 0.05f;
constexpr float BarTop = 0.94375f;
constexpr float BarWidth = 0.9f;
constexpr float BarHeight = 0.00625f;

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

void DrawLoadingFrame(bool show) {
    AppState& app = App();
    const Render::UIFrameBuilder build = [show](Render::UIFrame& frame) { DrawFrame(frame, show); };
    // A pending switch is applied first because the backend is asked for next.
    if (app.rendererSwitch.pending)
        Render::ApplyRendererSwitch();
    bool drawn = false;
    if (Render::ActiveBackend() == Render::BackendVulkan)
        drawn = Render::RenderVulkanFrame(nullptr, build, false);
    // Direct3D 9 also steps in when the Vulkan frame was not drawn.
    if (!drawn || Render::ActiveBackend() == Render::BackendDirect3D9) {
        if (app.screenshotRequested)
            Render::DX9::RequestScreenshot();
        // The request is cleared only after a successful frame, so a failed one leaves it for the
        // next draw.
        if (Render::DX9::RenderUIOnlyFrame(build))
            app.screenshotRequested = false;
    }
}

} // namespace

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
    state.progress.store(0.0f, std::memory_order_release);
    // Zero times make the Pump below service events and draw at once. That first frame is still
    // empty, as the load has only just begun.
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
    // Only the outermost phase resets the range, so a nested one goes on reporting within the
    // range its caller set.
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
    // The old depth is compared, so this block runs only when the outermost phase ends.
    if (state.depth-- == 1) {
        AppState& app = App();
        app.loadingActive = false;
        Input::ResetInputState();
        const auto elapsed =
            static_cast<std::int64_t>(Clock::ActiveNanos() - Clock::Data().frameStartActiveNs);
        // Nanoseconds become microseconds, so 5,000,000 ns asks for 5,000 µs of extra step, and a
        // long load is cut to the cap.
        if (elapsed >= 0)
            Clock::RequestExtraStepMicros(std::min<std::int64_t>(elapsed / 1000, Clock::FrameDeltaCapMicros));
        Clock::Resync();
    }
    RestoreCallbacks(keptHooks);
}

void ReportProgress(float x) {
    // NaN is turned away here because clamping would let it through.
    if (!App().loadingActive || !std::isfinite(x))
        return;
    x = std::clamp(x, 0.0f, 1.0f);
    std::atomic<float>& progress = Data().progress;
    float seen = progress.load(std::memory_order_acquire);
    // A failed exchange reloads seen, so the loop ends once another thread has stored a higher
    // value. With 0.4 stored, a report of 0.3 changes nothing.
    while (seen < x && !progress.compare_exchange_weak(seen, x, std::memory_order_acq_rel)) {
    }
}

void ReportRangedProgress(std::uint64_t done, std::uint64_t total) {
    if (total == 0)
        return;
    // Maps the share done into this thread's range: 50 of 200 in a range of 0.2 to 0.6 reports
    // 0.3.
    const ThreadLoadHooks& hooks = ThreadHooks();
    ReportProgress(hooks.rangeStart + (hooks.rangeEnd - hooks.rangeStart) * static_cast<float>(done) /
                                          static_cast<float>(total));
}

void Pump() {
    AppState& app = App();
    State& state = Data();
    // The flag stops a pump called from within event handling from starting another.
    if (!app.loadingActive || state.pumping)
        return;
    const std::int64_t now = Clock::NowMicros();
    if (now < state.nextPumpTime && now < state.nextDrawTime)
        return;
    state.pumping = true;
    // The destructor clears the flag however the function is left, or no later pump would run.
    struct PumpingFlag {
        bool& flag;
        ~PumpingFlag() { flag = false; }
    } pumping{state.pumping};

    if (now >= state.nextPumpTime) {
        CallTrace::Note("loading pump events");
        PumpLoadingEvents();
        // The clock is read again so that the interval counts from the end of the work, not its
        // start.
        state.nextPumpTime = Clock::NowMicros() + PumpIntervalMicros;
    }
    // Checked after the events, which may just have asked to quit.
    if (now >= state.nextDrawTime && !app.quitRequested) {
        const bool show = ShowsLoadingFrame(now);
        {
            HooksOff off;
            if (MenuLoaderReference()) {
                CallTrace::Note("loading draw");
                DrawLoadingFrame(show);
            }
        }
        // Moves on even when no menu loader was there to draw with, so the next try comes a full
        // interval later.
        state.nextDrawTime = Clock::NowMicros() + DrawIntervalMicros;
    }
}

bool ShowsLoadingFrame(std::int64_t now) {
    return now - Data().startTime > ShowAfterMicros;
}

void DrawFrame(Render::UIFrame& frame, bool show) {
    if (!show || frame.width == 0 || frame.height == 0)
        return;
    // This is 1 at 4:3 and 0.75 at 1920x1080, where the text's centre is passed as 0.5 / 0.75 =
    // 0.667.
    const float aspect = static_cast<float>(frame.height) * 4.0f / 3.0f / static_cast<float>(frame.width);
    UI::TextContext context;
    context.frame = &frame;
    context.fontSource = MenuLoader();
    context.aspect = aspect;
    UI::TextStyle style;
    style.height = 0.033333335f;
    style.colour = CurrentGame() == 0 ? 0xFFBCA07Au : 0xFFEBEBEBu;
    style.flag = false;
    style.f1 = 1.0f;
    style.i1 = 1;
    style.f2 = 0.0f;
    style.f3 = 2.0f;
    style.f4 = 2.0f;
    style.shadowColour = 0xFF000000u;
    style.i2 = 0;
    style.i3 = 0;
    UI::DrawText(context, Text::LookupEngineText("Loading"), 0.5f / aspect, 0.89375f, style, 0.0f);

    // The full-width track goes in first so that the progress bar lies over it. At a progress of
    // 0.5 that bar ends at 0.5 across.
    DrawBar(frame, 1.0f, 0xA0370808u);
    const float progress = Data().progress.load(std::memory_order_acquire);
    if (progress > 0.0f)
        DrawBar(frame, progress, 0xFFD21C1Cu);
}

void DrawBar(Render::UIFrame& frame, float fraction, std::uint32_t colour) {
    Render::UIFrame::AddBar(frame, BarLeft, BarTop, BarWidth, BarHeight, fraction, colour);
}

} // namespace Engine::Core::LoadingScreen
