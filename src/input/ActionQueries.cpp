/*
 * Answers each query from one snapshot, chosen anew on every call by whether stepDepth is above 0.
 * The three yes-or-no queries share ActionBitOf, which picks a mask by edge and tests one bit,
 * while CameraLookAxes combines action values and mouse motion from the same snapshot. Nothing
 * here changes the state, so repeated calls without an update or step between them agree.
 */
#include "input/ActionQueries.h"

#include "input/ActionState.h"
#include "input/DeviceState.h"
#include "input/InputServices.h"

#include "core/AppState.h"

#include <algorithm>
#include <stdexcept>

namespace Engine::Input {
namespace {

enum class Edge { Held, Pressed, Released };

bool InsideStep() {
    return GlobalActionState().stepDepth > 0;
}

bool ActionBitOf(std::size_t action, Edge edge) {
    // The check comes before the shift in ActionBit, which would be undefined for ids of 64 and
    // above.
    if (action >= ActionCount)
        throw std::out_of_range("invalid bitset position");
    // Outside a step, or in another game, action 2 takes the ordinary path through the masks.
    if (action == 2 && InsideStep() && Core::CurrentGame() == 0) {
        const HoldState& hold = GlobalDeviceState().hold;
        return edge == Edge::Held ? hold.heldOut : edge == Edge::Pressed ? hold.pressedOut : hold.releasedOut;
    }
    const InputSnapshot& snapshot = ViewedSnapshot();
    const std::uint64_t mask = edge == Edge::Held      ? snapshot.held
                               : edge == Edge::Pressed ? snapshot.pressed
                                                       : snapshot.released;
    return (mask & ActionBit(action)) != 0;
}

} // namespace

const InputSnapshot& ViewedSnapshot() {
    const ActionState& actions = GlobalActionState();
    return actions.stepDepth > 0 ? actions.replay : actions.current;
}

bool IsActionDown(std::size_t action) {
    return ActionBitOf(action, Edge::Held);
}
bool WasActionPressed(std::size_t action) {
    return ActionBitOf(action, Edge::Pressed);
}
bool IsActionHeld(std::size_t action) {
    // This tests the released mask; IsActionDown is the query for the held one.
    return ActionBitOf(action, Edge::Released);
}

std::array<float, 3> CameraLookAxes(bool suppressed, int mouseMode) {
    if (suppressed)
        return {0.0f, 0.0f, 0.0f};
    const InputSnapshot& s = ViewedSnapshot();
    if (mouseMode == 0) {
        const float f = (s.held & ActionBit(Action::Walk)) != 0 ? 0.4f : 1.0f;
        // Opposite directions cancel: right at 1.0 and left at 0.25 give 0.75, or 0.3 while
        // walking.
        const float x = std::clamp((s.Value(Action::MoveRight) - s.Value(Action::MoveLeft)) * f, -1.0f, 1.0f);
        const float y =
            std::clamp((s.Value(Action::MoveForward) - s.Value(Action::MoveBack)) * f, -1.0f, 1.0f);
        return {x, y, 0.0f};
    }
    const float m = Services::MouseSensitivity();
    // Only the mouse part is clamped, so the sum can pass 5. With m at 1 and a delta of 20 the
    // mouse part is 5 * 20 / 50 = 2, which is subtracted and so acts like LookRight.
    const float x = s.Value(Action::LookLeft) - s.Value(Action::LookRight) -
                    std::clamp((m * 4.5f + 0.5f) * s.lookDeltaX / 50.0f, -5.0f, 5.0f);
    const float y = s.Value(Action::LookUp) - s.Value(Action::LookDown) -
                    std::clamp(s.lookDeltaY / 20.0f * (m + 1.0f), -2.0f, 2.0f);
    return {x, y, 0.0f};
}

std::int32_t ActiveDevice() {
    const ActionState& actions = GlobalActionState();
    // Outside a step this reads the device state directly, so a device change shows before the
    // next evaluation copies it into current.
    return actions.stepDepth > 0 ? actions.replay.device : GlobalDeviceState().lastDevice;
}

} // namespace Engine::Input
