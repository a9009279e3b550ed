// Replays the recorded input into the fixed steps: each step sees the input up to its own simulated
// time, with at most one press and one release of an action; the resets that clear or suppress input
// when the context changes.
#pragma once

#include <cstdint>

namespace Engine::Input {

// Opens the input view of the step whose simulated time is stepTime (microseconds on the
// Clock::NowMicros time line): counts the rumble down and, for the outermost scope, consumes the
// history up to stepTime into the replay snapshot. Each call is balanced by one EndStep.
void BeginStep(std::int64_t stepTime);
// Closes one step scope.
void EndStep();

// The input view of one fixed step for the length of a scope: BeginStep at construction, EndStep
// when destroyed or at End(), once.
class StepScope {
public:
    explicit StepScope(std::int64_t stepTime) { BeginStep(stepTime); }
    ~StepScope() { End(); }
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;

    void End() {
        if (open_) {
            open_ = false;
            EndStep();
        }
    }

private:
    bool open_ = true;
};

// Stops rumble, drops the history and takes the step base from the live snapshot.
void ResetInputState();
// Latches everything that is down, so that no key or button held now triggers an action until it is
// released and pressed again; then resets like ResetInputState and clears the hold state.
void SuppressHeldInputs();

// The first game's stretched hold of action 2, advanced by the outermost BeginStep.
void UpdateHold(std::int64_t stepTime);

} // namespace Engine::Input
