// Evaluates every action from the physical state, the latches and the bindings.
#include "input/ActionState.h"
#include "input/DeviceState.h"
#include "input/InputServices.h"

#include "core/AppState.h"

#include <algorithm>

namespace Engine::Input {
namespace {

constexpr std::uint32_t LeftAltScancode = 226;
constexpr std::uint32_t RightAltScancode = 230;
constexpr std::uint32_t ActionElevenScancode = 12; // the key I

// The arrow key that always drives a menu direction, in addition to its bindings.
std::uint32_t FixedArrowKey(std::uint8_t action) {
    switch (action) {
    case 12:
        return 82; // Up
    case 13:
        return 79; // Right
    case 14:
        return 81; // Down
    default:
        return 80; // Left (15)
    }
}

// An evaluation that changes nothing is not recorded; any motion is (a NaN compares unequal).
bool Unchanged(const InputSnapshot& next, const InputSnapshot& current) {
    for (std::size_t i = 0; i < ActionCount; ++i) {
        if (!(next.values[i] == current.values[i]))
            return false;
    }
    // The motion is compared with zero, not with current, because current holds running sums while
    // next holds this evaluation's motion alone. The pressed and released masks need no test: they
    // derive from held, so equal held masks mean no edges.
    return next.held == current.held && next.device == current.device && next.lookDeltaX == 0.0f &&
           next.lookDeltaY == 0.0f;
}

} // namespace

// The order of the steps matters: latches first, then values, then edges against the old held
// mask, then the history, and current last, since both the edges and the change test need its
// previous contents.
void UpdateActions(std::int64_t time, float motionX, float motionY) {
    DeviceState& devices = GlobalDeviceState();
    PhysicalInputs& physical = devices.physical;

    // A latch lasts only while its input stays down. Once the input is released its bit drops
    // here, so the next press counts again. This must come before the masks below are built from
    // the latches.
    devices.latchedKeyboard &= physical.keyboard;
    devices.latchedMouse &= physical.mouseButtons;
    devices.latchedGamepad &= physical.gamepadButtons;

    PhysicalInputs effective;
    effective.keyboard = physical.keyboard & ~devices.latchedKeyboard;
    effective.mouseButtons = physical.mouseButtons & ~devices.latchedMouse;
    effective.gamepadButtons = physical.gamepadButtons & ~devices.latchedGamepad & GamepadButtonMask;
    effective.axes = physical.axes;

    InputSnapshot next;
    next.lookDeltaX = motionX;
    next.lookDeltaY = motionY;
    next.device = devices.lastDevice;

    const bool secondGame = Core::CurrentGame() == 1;
    const float sensitivity = Services::GamepadSensitivity();
    for (const std::uint8_t action : EvaluatedActions) {
        float value = 0.0f;
        // The empty branch leaves the value at 0, so the action is still written and reads as not
        // held.
        if (action == 8 && !secondGame) {
            // Select exists only in the second game.
        } else if (action == 11) {
            // This action ignores the binding map; a latched key reads as up here too.
            value = effective.keyboard.test(ActionElevenScancode) ? 1.0f : 0.0f;
        } else {
            if (action >= 12 && action <= 15 && effective.keyboard.test(FixedArrowKey(action)))
                value = 1.0f;
            // The strongest binding wins and values are not added: a key at 1.0 together with a
            // stick at 0.4 gives 1.0.
            for (const Binding& binding : BindingsForAction(action))
                value = std::max(value, BindingValue(effective, binding, sensitivity));
        }
        next.values[action] = value;
        if (value > 0.0f)
            next.held |= ActionBit(action);
    }
    // This reads the physical keys, so a latched Alt counts as well. Tab is a default key of
    // Select, and Alt+Tab would otherwise trigger it. Clearing the bit before the edges are formed
    // makes Alt pressed during a held Select count as a release.
    if (physical.keyboard.test(LeftAltScancode) || physical.keyboard.test(RightAltScancode))
        next.held &= ~ActionBit(Action::Select);

    ActionState& actions = GlobalActionState();
    InputSnapshot& current = actions.current;
    const std::uint64_t oldHeld = current.held;
    // With old held bits 011 and new bits 110, pressed becomes 100 and released 001.
    next.pressed = next.held & ~oldHeld & ActionMask;
    next.released = oldHeld & ~next.held & ActionMask;

    if (!Unchanged(next, current)) {
        // Record times never run backwards: a time of 900 after a record at 1000 is stored as
        // 1000.
        const std::int64_t recordTime = std::max(time, actions.lastRecordTime);
        actions.lastRecordTime = recordTime;
        actions.history.Append(recordTime, next);
    }

    current.values = next.values;
    current.held = next.held;
    current.device = next.device;
    // Edges and motion add up in current, while the record above keeps just its own, so a tap
    // spread over two evaluations shows both its press and its release.
    current.pressed |= next.pressed;
    current.released |= next.released;
    current.lookDeltaX += motionX;
    current.lookDeltaY += motionY;
}

} // namespace Engine::Input
