// The engine's one clock: microseconds since its reset, fixed 1/60 s world steps, game time, the step
// fraction for interpolation, and the time the window spent unfocused left out.
//
// Times are signed 64-bit microseconds with carried remainders (counted in 1/60 µs), so the long-run
// step rate is exactly 60 per second and game time does not drift through float rounding.
#pragma once

#include <cstdint>
#include <optional>

namespace Engine::Core {

// 0 running, 1 world frozen (menu, movie), 2 stopped.
enum StepMode : int { StepRunning = 0, StepFrozen = 1, StepStopped = 2 };

namespace Clock {

inline constexpr std::int64_t MicrosPerSecond = 1'000'000;
// The length of one world step in seconds.
inline constexpr float FixedStepSeconds = 1.0f / 60.0f;
// A frame delta longer than this is cut for the game's view of the frame.
inline constexpr std::int64_t FrameDeltaCapMicros = 66'000;
// Wall time after which a frame takes no further step (its first step is never held back).
inline constexpr std::uint64_t StepBudgetNanos = 33'333'333;

// The music the fixed steps follow (the first game's special music, which scripts synchronise to): while
// value holds the music's progress in seconds, a step takes its time from value - last instead of wall
// time and makes value the last one synchronised to.
struct MusicSync {
    std::optional<float> value;
    float last = 0.0f;
};

struct State {
    std::uint64_t startTicks = 0;
    std::uint64_t mark = 0;
    std::uint64_t frameStartActiveNs = 0;
    std::int64_t now = 0;
    std::int64_t frameDelta = 0;
    float scaledFrameDelta = 0.0f;
    int stepMode = StepRunning;
    std::int64_t stepBase = 0;
    std::int64_t stepRemainder = 0; // 1/60 µs, 0..59
    std::int64_t lastDue = 0;
    int stepsThisFrame = 0;
    std::uint64_t firstStepWallTime = 0;
    bool budgetSpent = false;
    std::uint64_t totalSteps = 0;
    std::uint64_t generation = 0;
    std::int64_t realStepRemainder = 0; // 1/60 µs
    double scaledCarry = 0.0;           // 1/60 µs
    std::int64_t extraStepMicros = 0;
    MusicSync musicSync;
    std::int64_t thisStepMicros = 0;
    float thisStepSeconds = 0.0f;
    std::int64_t gameMicros = 0;
    float gameSeconds = 0.0f;
    std::int64_t lastRealStepMicros = 0;
    float lastRealStepSeconds = 0.0f;
    std::int64_t realSteppedMicros = 0;
    float realSteppedSeconds = 0.0f;
    int freezeDepth = 0;
    std::int64_t frozenGameMicros = -1;
    float frozenGameSeconds = -1.0f;
    std::int64_t frozenOffsetMicros = 0;
    float frozenOffsetSeconds = 0.0f;
    std::int64_t playTimeBase = 0;
    std::int64_t savedFrozenOffsetTotal = 0;
    bool justResumed = false;
    bool skipTime = false;
    // The float that all game code reads as the length of the current frame or step in seconds.
    float gameFrameDelta = 0.0f;
};

// The clock's fields. Saves, world streaming and scripts set the few fields their rules name
// (play-time base, just resumed, skip time, music sync); everything else goes through the
// functions below.
State& Data();

// (ticks - start ticks) / 1000; negative when the ticks are below the start.
std::int64_t NowMicros();
// The platform ticks (ns) at the clock's reset: the origin of NowMicros.
std::uint64_t StartTicks();
// Ticks (or the deactivation time while inactive) minus the inactive total.
std::uint64_t ActiveNanos();
// Seconds of active time since the clock's reset.
double SecondsSinceMark();

// Restarts the schedule and game time; performed once at start-up after the engine core set-up.
void Reset();
// Starts a frame at now (µs) with the game's time scale; true when the frame resynced.
bool BeginFrame(std::int64_t now, float timeScale);
// True when the mode changed.
bool SetStepMode(int mode);
// True when a fixed step was taken.
bool TryStep(float timeScale, bool fine);
// The elapsed fraction of the next step, 0..1, for interpolation.
float StepFraction();
void FreezeGameTime();
// Returns the depth after the call.
int UnfreezeGameTime();
// Game time for scripts and sound.
double GameSeconds();
// Game µs less all finished freezes, in seconds.
double UnfrozenGameSeconds();
// The due time of the next step (µs on the NowMicros line).
std::int64_t NextStepDue();
// Play time that saved games record, in whole seconds (0 when negative).
std::int64_t PlayTimeSeconds();

// Advances the generation and sets the resync flag: the next frame restarts the schedule at now.
void Resync();
// A load's length (µs, already capped) to add to the next step; the larger request wins.
void RequestExtraStepMicros(std::int64_t micros);

// The tick source (ns); tests inject their own. Null restores the platform ticks.
using TickSource = std::uint64_t (*)();
void SetTickSourceForTesting(TickSource source);
std::uint64_t Ticks();

} // namespace Clock

// The application-active flag (window focused), under the clock mutex.
bool IsAppActive();
// Focus gained or lost: keeps the inactive total, resynchronises the clock, pauses or resumes the
// game's sound and latches held inputs. Nothing happens when the flag does not change.
void SetAppActive(bool active);
// Only the clock's own part of a focus change (the guarded flag and the inactive total); true when the
// flag changed.
bool SetAppActivity(bool active);

} // namespace Engine::Core
