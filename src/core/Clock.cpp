/*
 * Drives the game in steps of 1/60 second measured on a microsecond clock, and derives real, game
 * and frozen time from the steps taken. BeginFrame takes the current time and settles how much is
 * owed; after it, each successful TryStep consumes one due step, and StepFraction tells how far
 * the next one has come. A step is not a whole number of microseconds, so remainders in 1/60 µs
 * are carried along. A pending clockResync blocks stepping until BeginFrame starts the schedule
 * afresh.
 */
#include "core/Clock.h"

#include "core/AppState.h"
#include "core/RuntimeHooks.h"
#include "core/platform/Ticks.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace Engine::Core {
namespace {

constexpr std::int64_t OneSecond60 = 1'000'000; // one step, counted in 1/60 µs
constexpr double TwoTo63 = 9223372036854775808.0;

// The guarded activity fields; everything else of the clock is main-thread only.
struct Activity {
    bool appActive = true;
    std::uint64_t deactivationTime = 0;
    std::uint64_t inactiveTotal = 0;
};

Clock::State clockState;
Activity activity;
std::mutex activityMutex;
Clock::TickSource tickSource = nullptr;

std::int64_t CeilDiv60(std::int64_t v) {
    return (v + 59) / 60;
}

// The rewind recorder's clock (µs) while a rewind plays back, or null.
std::int64_t* RewindPlaybackClock() {
    const auto clock = Hooks().rewindPlaybackClock;
    return clock ? clock() : nullptr;
}

} // namespace

Clock::State& Clock::Data() {
    return clockState;
}

std::uint64_t Clock::Ticks() {
    return tickSource ? tickSource() : Platform::TicksNs();
}

void Clock::SetTickSourceForTesting(TickSource source) {
    tickSource = source;
}

std::int64_t Clock::NowMicros() {
    const std::uint64_t ticks = Ticks();
    const std::uint64_t start = clockState.startTicks;
    if (ticks >= start)
        return static_cast<std::int64_t>((ticks - start) / 1000);
    return -static_cast<std::int64_t>((start - ticks) / 1000);
}

std::uint64_t Clock::StartTicks() {
    return clockState.startTicks;
}

// Deactivated at 10 s and back at 15 s, this stands at 10 s in between and goes on from there.
// Ticks is read with the lock held, so a tick source must not call back into this function.
std::uint64_t Clock::ActiveNanos() {
    std::lock_guard lock(activityMutex);
    const std::uint64_t now = activity.appActive ? Ticks() : activity.deactivationTime;
    return now - activity.inactiveTotal;
}

double Clock::SecondsSinceMark() {
    const auto elapsed = static_cast<std::int64_t>(ActiveNanos() - clockState.mark);
    return static_cast<double>(elapsed) * 0.000000001;
}

void Clock::Reset() {
    State& s = clockState;
    const std::uint64_t generation = s.generation + 1;
    s = State{};
    s.generation = generation;
    s.startTicks = Ticks();
    s.mark = ActiveNanos();
    s.frameStartActiveNs = s.mark;
    App().clockResync = true;
}

void Clock::Resync() {
    ++clockState.generation;
    App().clockResync = true;
}

// Requests do not add up: 20000 and then 30000 leave 30000. The next step taken clears the
// request, whether or not that step used it.
void Clock::RequestExtraStepMicros(std::int64_t micros) {
    clockState.extraStepMicros = std::max(clockState.extraStepMicros, micros);
}

std::int64_t Clock::NextStepDue() {
    return clockState.stepBase + CeilDiv60(clockState.stepRemainder + OneSecond60);
}

bool Clock::BeginFrame(std::int64_t now, float timeScale) {
    State& s = clockState;
    AppState& app = App();
    s.frameStartActiveNs = ActiveNanos();

    const bool resync = app.clockResync || now < s.now;
    std::int64_t delta = resync ? 0 : now - s.now;
    if (s.skipTime && !resync) {
        // The time of a world request is not caught up.
        const std::int64_t keep = std::min(s.frameDelta, delta);
        // With a last frame of 16000 and a gap of 500000, both marks move on by 484000, so only
        // 16000 is added to what is owed.
        s.stepBase += delta - keep;
        s.lastDue += delta - keep;
        delta = keep;
    }
    s.skipTime = false;
    s.frameDelta = delta;
    s.now = now;

    if (!std::isfinite(timeScale) || timeScale < 0.0f)
        s.scaledFrameDelta = 0.0f;
    else
        s.scaledFrameDelta = static_cast<float>(static_cast<double>(std::min(delta, FrameDeltaCapMicros)) *
                                                0.000001 * static_cast<double>(timeScale));
    s.stepsThisFrame = 0;
    s.budgetSpent = false;

    if (resync) {
        ++s.generation;
        s.stepBase = now;
        s.lastDue = now;
        app.clockResync = false;
        s.justResumed = false;
        s.stepRemainder = 0;
    } else {
        // After a resume one step is made due at once: with the base 16667 before now and no
        // remainder, NextStepDue gives exactly now.
        if (s.justResumed && NextStepDue() > now) {
            s.stepBase = now - 16667;
            s.stepRemainder = 0;
        }
        // Five or more due steps: keep exactly four, the fourth falling due at now.
        if (s.stepBase + CeilDiv60(s.stepRemainder + 5 * OneSecond60) <= now) {
            // Four steps take 66666.67 µs, rounded up here. Older debt is dropped, so a long stall
            // does not set off an equally long burst of steps.
            s.stepBase = now - 66667;
            s.lastDue = s.stepBase;
            s.stepRemainder = 0;
        }
    }
    s.gameFrameDelta = s.stepMode == StepStopped ? 0.0f : s.scaledFrameDelta;
    return resync;
}

bool Clock::SetStepMode(int mode) {
    State& s = clockState;
    const bool changed = mode != s.stepMode;
    if (changed)
        ++s.generation;
    // Setting the stopped mode again still moves the base up to now, so the time spent stopped
    // does not turn into due steps.
    if (changed || mode == StepStopped) {
        s.stepBase = s.now;
        s.lastDue = s.now;
        s.thisStepMicros = 0;
        s.thisStepSeconds = 0.0f;
        s.lastRealStepMicros = 0;
        s.lastRealStepSeconds = 0.0f;
        s.stepRemainder = 0;
    }
    s.stepMode = mode;
    s.gameFrameDelta = mode == StepStopped ? 0.0f : s.scaledFrameDelta;
    return changed;
}

bool Clock::TryStep(float timeScale, bool fine) {
    State& s = clockState;
    if (App().clockResync || s.stepMode == StepStopped)
        return false;
    const double x = timeScale;
    // This is the scaled step in 1/60 µs plus what earlier steps left over: at half speed three
    // steps give 8333, 8333 and 8334 µs, together 25000.
    const double l = x * 1'000'000.0 + s.scaledCarry;

    std::int64_t c = 0;
    // The extra covers only what the regular step does not: a request of 20000 with no remainder
    // leaves 20000 - 16666 = 3334.
    if (!fine && !s.musicSync.value)
        c = std::max<std::int64_t>(0, s.extraStepMicros - (s.realStepRemainder + OneSecond60) / 60);

    double musicMicros = 0.0;
    float musicSeconds = 0.0f;
    if (s.musicSync.value) {
        musicMicros =
            std::floor((static_cast<double>(*s.musicSync.value) - s.musicSync.last) * 1'000'000.0);
        musicMicros = std::max(musicMicros, 1000.0);
        // The conversions to 64-bit integers further down need values under 2^63. These checks
        // come before the schedule is changed, and the negated comparison also catches NaN.
        if (!(musicMicros < TwoTo63))
            return false;
        musicSeconds = static_cast<float>(std::min(0.1, musicMicros * 0.000001));
        if (!(musicMicros * x < TwoTo63))
            return false;
    }
    if (!std::isfinite(l) || x < 0.0 || !(l / 60.0 + static_cast<double>(c) * x < TwoTo63))
        return false;

    const std::int64_t due = NextStepDue();
    if (due > s.now)
        return false;

    const std::uint64_t t = Ticks();
    // The budget does not hold back the first step of a frame, so slow steps cannot stop the game
    // altogether; later ones are refused once StepBudgetNanos has passed since the first began.
    if (s.stepsThisFrame > 0 && t >= s.firstStepWallTime && t - s.firstStepWallTime >= StepBudgetNanos) {
        s.budgetSpent = true;
        return false;
    }
    if (s.stepsThisFrame == 0)
        s.firstStepWallTime = t;

    ++s.totalSteps;
    s.lastDue = due;
    ++s.stepsThisFrame;
    s.justResumed = false;
    // From a remainder of 0 the base moves by 16666, 16667 and 16667, so three steps make exactly
    // 50000 µs and no drift builds up.
    s.stepBase += (s.stepRemainder + OneSecond60) / 60;
    s.stepRemainder = (s.stepRemainder + OneSecond60) % 60;
    if (s.musicSync.value)
        s.musicSync.last = *s.musicSync.value;

    // A fine step counts 1000 µs whatever the time scale, yet uses up a full 1/60 second of the
    // schedule.
    if (fine) {
        s.thisStepMicros = 1000;
        s.thisStepSeconds = 0.001f;
        s.lastRealStepMicros = 1000;
        s.lastRealStepSeconds = 0.001f;
    } else if (s.musicSync.value) {
        s.lastRealStepMicros = static_cast<std::int64_t>(musicMicros);
        s.lastRealStepSeconds = musicSeconds;
        s.thisStepMicros = static_cast<std::int64_t>(std::floor(musicMicros * x));
        s.thisStepSeconds = static_cast<float>(musicSeconds * x);
    } else {
        s.lastRealStepMicros = (s.realStepRemainder + OneSecond60) / 60;
        s.realStepRemainder = (s.realStepRemainder + OneSecond60) % 60;
        s.lastRealStepSeconds = 0.016666668f;
        s.thisStepMicros = static_cast<std::int64_t>(std::floor(l / 60.0));
        s.scaledCarry = l - 60.0 * static_cast<double>(s.thisStepMicros);
        s.thisStepSeconds = static_cast<float>(x * 0.016666668f);
    }

    if (c > 0) {
        // The extra goes into the running totals, while thisStepMicros keeps the regular length.
        // At normal speed with no carry and 3334 extra, m is 1,200,040, which gives 20000 µs and a
        // new carry of 40.
        const double m = 60.0 * static_cast<double>(c) * x + l;
        const double whole = std::floor(m / 60.0);
        s.gameMicros += static_cast<std::int64_t>(whole);
        s.scaledCarry = m - 60.0 * whole;
    } else {
        s.gameMicros += s.thisStepMicros;
    }
    s.gameSeconds = static_cast<float>(static_cast<double>(s.gameMicros) * 0.000001);
    s.realSteppedMicros += s.lastRealStepMicros + c;
    s.realSteppedSeconds = static_cast<float>(static_cast<double>(s.realSteppedMicros) * 0.000001);

    s.extraStepMicros = 0;
    s.gameFrameDelta = s.thisStepSeconds;
    return true;
}

float Clock::StepFraction() {
    const State& s = clockState;
    if (App().clockResync || s.stepMode != StepRunning)
        return 1.0f;
    // With stepBase 16666, a remainder of 40 and now at 25000, the exact base is 16666.67 and the
    // fraction is 0.5.
    const double f = (static_cast<double>(s.now - s.stepBase) - static_cast<double>(s.stepRemainder) / 60.0) *
                     60.0 / 1'000'000.0;
    return static_cast<float>(std::clamp(f, 0.0, 1.0));
}

void Clock::FreezeGameTime() {
    State& s = clockState;
    if (s.freezeDepth == 0) {
        s.frozenGameMicros = s.gameMicros;
        s.frozenGameSeconds = s.gameSeconds;
    }
    ++s.freezeDepth;
}

int Clock::UnfreezeGameTime() {
    State& s = clockState;
    if (s.freezeDepth == 1) {
        // gameMicros went on counting during the freeze, and adding the span to the offset takes
        // that time out again: frozen at 5 s and released at 7 s, game time resumes from 5 s.
        const std::int64_t span = s.gameMicros - s.frozenGameMicros;
        s.frozenOffsetMicros += span;
        s.savedFrozenOffsetTotal += span;
        s.frozenOffsetSeconds =
            static_cast<float>(static_cast<double>(s.frozenOffsetSeconds) +
                               (static_cast<double>(s.gameSeconds) - s.frozenGameSeconds));
        // GameSeconds subtracts the same offset from the playback clock, so that clock moves by
        // the span to keep its reading unchanged.
        if (std::int64_t* rewind = RewindPlaybackClock())
            *rewind += span;
        s.frozenGameMicros = -1;
        s.frozenGameSeconds = -1.0f;
    }
    // The first game lets the depth fall below 0; the others stop at 0.
    if (CurrentGame() == 0 || s.freezeDepth > 0)
        --s.freezeDepth;
    return s.freezeDepth;
}

double Clock::GameSeconds() {
    const State& s = clockState;
    if (const std::int64_t* rewind = CurrentGame() != 0 ? RewindPlaybackClock() : nullptr) {
        const auto micros = static_cast<float>(*rewind - s.frozenOffsetMicros);
        return static_cast<double>(micros * 0.000001f);
    }
    return static_cast<double>(s.gameSeconds) - static_cast<double>(s.frozenOffsetSeconds);
}

double Clock::UnfrozenGameSeconds() {
    return static_cast<double>(clockState.gameMicros - clockState.frozenOffsetMicros) / 1'000'000.0;
}

std::int64_t Clock::PlayTimeSeconds() {
    const State& s = clockState;
    // During a freeze the snapshot stands in for the running count, so play time stands still; -1
    // marks that no snapshot is held.
    const std::int64_t game =
        s.freezeDepth > 0 && s.frozenGameMicros >= 0 ? s.frozenGameMicros : s.gameMicros;
    const std::int64_t play = s.playTimeBase + game - s.savedFrozenOffsetTotal;
    return play < 0 ? 0 : play / 1'000'000;
}

bool IsAppActive() {
    std::lock_guard lock(activityMutex);
    return activity.appActive;
}

bool SetAppActivity(bool active) {
    std::lock_guard lock(activityMutex);
    // A repeated report must change nothing: a second deactivation would move deactivationTime
    // forward and count inactive time as active.
    if (activity.appActive == active)
        return false;
    const std::uint64_t now = Clock::Ticks();
    if (active)
        activity.inactiveTotal += now - activity.deactivationTime;
    else
        activity.deactivationTime = now;
    activity.appActive = active;
    return true;
}

} // namespace Engine::Core
