// Replays the recorded input into the fixed steps: each step sees the input up to its own simulated
// time, with at most one press and one release of an action; the resets that clear or suppress input
// when the context changes.
#pragma once

#include <cstdint>

namespace Engine::Input {

// The input view of one fixed step; ends the step (EndStep) when destroyed or at End(), once.
class [[nodiscard]] StepScope {
public:
    StepScope() = default;
    ~StepScope() { End(); }
    StepScope(StepScope&& other) noexcept : open_(other.open_) { other.open_ = false; }
    StepScope& operator=(StepScope&& other) noexcept;
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;

    void End();
    bool IsOpen() const { return open_; }

private:
    friend StepScope BeginStep(std::int64_t stepTime);
    explicit StepScope(bool open) : open_(open) {}
    bool open_ = false;
};

// Opens the input view of the step whose simulated time is stepTime (microseconds on the
// Clock::NowMicros time line): counts the rumble down and, for the outermost scope, consumes the
// history up to stepTime into the replay snapshot.
StepScope BeginStep(std::int64_t stepTime);
// Closes one step scope.
void EndStep();

// Stops rumble, drops the history and takes the step base from the live snapshot.
void ResetInputState();
// Latches everything that is down, so that no key or button held now triggers an action until it is
// released and pressed again; then resets like ResetInputState and clears the hold state.
void SuppressHeldInputs();

// The first game's stretched hold of action 2, advanced by the outermost BeginStep.
void UpdateHold(std::int64_t stepTime);

} // namespace Engine::Input
