/*
 * Feeds recorded input into the fixed steps. The outermost BeginStep rebuilds the replay snapshot
 * from the step base, folds in the records that are due, and keeps the result as the next base; in
 * game 0 it then derives the stretched hold from that replay. A depth counter lets nested steps
 * share the outermost view, so EndStep must balance BeginStep. The two resets drop unread history
 * and restart the base from the live snapshot.
 */
#include "input/StepReplay.h"

#include "input/ActionQueries.h"
#include "input/ActionState.h"
#include "input/DeviceState.h"
#include "input/Rumble.h"

#include "core/AppState.h"

namespace Engine::Input {
namespace {

constexpr double HoldWindowSeconds = 0.5;

// Merges records from the oldest on. With a press at 10, a release at 12 and a press at 14, a step
// at 20 takes the first two and leaves the third queued for the next step.
void ConsumeHistory(ActionState& actions, std::int64_t stepTime) {
    InputSnapshot& replay = actions.replay;
    std::uint64_t pressedSoFar = 0;
    std::uint64_t releasedSoFar = 0;
    while (!actions.history.Empty()) {
        const RecordedSnapshot& record = actions.history.Oldest();
        const InputSnapshot& recorded = record.snapshot;
        // A second press or release of the same action waits for the next step.
        if (record.time > stepTime || (recorded.pressed & pressedSoFar) != 0 ||
            (recorded.released & releasedSoFar) != 0)
            break;
        replay.values = recorded.values;
        replay.held = recorded.held;
        replay.device = recorded.device;
        pressedSoFar |= recorded.pressed;
        releasedSoFar |= recorded.released;
        // The unions keep a tap visible: pressed and released are both set although held is
        // already clear.
        replay.pressed = pressedSoFar;
        replay.released = releasedSoFar;
        replay.lookDeltaX += recorded.lookDeltaX;
        replay.lookDeltaY += recorded.lookDeltaY;
        // Removal comes last because record and recorded refer into the history.
        actions.history.RemoveOldest();
    }
}

} // namespace

void BeginStep(std::int64_t stepTime) {
    CountRumbleDown();
    ActionState& actions = GlobalActionState();
    const bool nested = actions.stepDepth > 0;
    ++actions.stepDepth;
    if (nested)
        return;

    actions.stepTime = stepTime;
    actions.replay = actions.stepBase;
    actions.replay.ClearEdges();
    ConsumeHistory(actions, stepTime);
    actions.stepBase = actions.replay;
    if (Core::CurrentGame() == 0)
        UpdateHold(stepTime);
}

void EndStep() {
    ActionState& actions = GlobalActionState();
    if (actions.stepDepth > 0)
        --actions.stepDepth;
}

// The hold lasts at least the window: a tap pressed at 10.0 s and released at 10.1 s stays held
// until a step is more than 0.5 s past the start, and that step reports the release. A button
// still down then starts a new window.
void UpdateHold(std::int64_t stepTime) {
    const InputSnapshot& replay = GlobalActionState().replay;
    HoldState& hold = GlobalDeviceState().hold;
    const std::uint64_t bit = ActionBit(Action::Action2);
    const bool held = (replay.held & bit) != 0;
    const bool pressed = (replay.pressed & bit) != 0;
    const bool released = (replay.released & bit) != 0;
    const float t = static_cast<float>(static_cast<double>(stepTime) * 1e-6);
    const bool wasHeld = hold.heldOut;

    if (hold.active && static_cast<double>(t) - static_cast<double>(hold.start) <= HoldWindowSeconds) {
        if (!hold.releaseSeen)
            hold.releaseSeen = !held || released;
        hold.heldOut = true;
        hold.pressedOut = !wasHeld;
        hold.releasedOut = false;
    } else if (hold.releaseSeen) {
        hold.releaseSeen = false;
        hold.active = false;
        hold.pressedOut = false;
        hold.releasedOut = wasHeld;
        hold.heldOut = false;
    } else if (held || pressed) {
        hold.start = t;
        hold.active = true;
        // A tap that begins and ends within one step starts with its release already seen.
        hold.releaseSeen = !held || released;
        hold.heldOut = true;
        hold.pressedOut = !wasHeld;
        hold.releasedOut = false;
    } else {
        hold.pressedOut = false;
        hold.releasedOut = wasHeld;
        hold.heldOut = false;
    }
}

void ResetInputState() {
    StopRumble();
    ActionState& actions = GlobalActionState();
    actions.history.Clear();
    actions.stepBase = actions.current;
    actions.stepBase.ClearEdges();
    HoldState& hold = GlobalDeviceState().hold;
    hold.active = false;
    hold.releaseSeen = false;
    hold.pressedOut = false;
    hold.releasedOut = false;
    // Makes wasHeld true in the next UpdateHold, so an action still down gives no second press
    // edge.
    hold.heldOut = (ViewedSnapshot().held & ActionBit(Action::Action2)) != 0;
}

void SuppressHeldInputs() {
    DeviceState& devices = GlobalDeviceState();
    devices.latchedKeyboard |= devices.physical.keyboard;
    devices.latchedMouse |= devices.physical.mouseButtons;
    devices.latchedGamepad |= devices.physical.gamepadButtons;
    StopRumble();
    UpdateActions(devices.lastPumpTime, 0.0f, 0.0f);
    ActionState& actions = GlobalActionState();
    // The history is cleared after UpdateActions, so anything that call records is dropped too.
    actions.current.ClearEdges();
    actions.history.Clear();
    actions.stepBase = actions.current;
    actions.replay = actions.stepBase;
    devices.hold = HoldState{};
}

} // namespace Engine::Input
