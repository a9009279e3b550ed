/*
 * Holds the single device state and turns its raw values into binding strengths. SampleDevices
 * overwrites the keyboard, mouse button and gamepad parts from the platform in one go, taking the
 * gamepad part from ReadGamepadState. BindingValue maps one binding on such a state to 0..1, with
 * AxisValue applying the stick dead zone and sensitivity. IsAxisActive reuses that path for
 * sticks, so activity and action values agree on where the dead zone ends.
 */
#include "input/DeviceState.h"

#include "input/InputServices.h"

#include "core/platform/Keyboard.h"
#include "core/platform/Mouse.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace Engine::Input {
namespace {

// The signed range is uneven, so each side has its own divisor: -32768 gives -1 and 32767 gives 1.
float StickUnit(std::int16_t raw) {
    return raw < 0 ? static_cast<float>(raw) / 32768.0f : static_cast<float>(raw) / 32767.0f;
}

float AxisValue(const std::array<std::int16_t, GamepadAxes>& axes, std::uint32_t axis, float sensitivity) {
    if (axis >= 4) // triggers: no dead zone
        return std::clamp(static_cast<float>(axes[axis]) / 32767.0f, 0.0f, 1.0f);
    // Axes pair up as 0 with 1 and 2 with 3, which axis ^ 1 finds, and the dead zone applies to
    // the stick's radius m, not to one axis. The rest of the radius is stretched back to 0..1: raw
    // 20000 with a centred partner is 0.61, and at sensitivity 1 it becomes (0.61 - 0.244) / 0.756
    // = 0.48. Scaling by f / m keeps the stick's direction.
    const float v = StickUnit(axes[axis]);
    const float p = StickUnit(axes[axis ^ 1u]);
    const float m = std::hypot(v, p);
    if (m <= StickDeadZone)
        return 0.0f;
    const float f =
        std::min(1.0f, (std::min(m, 1.0f) - StickDeadZone) / (1.0f - StickDeadZone) * sensitivity);
    return v * f / m;
}

} // namespace

bool InputFocus = true;
bool InputActivity = false;
bool InputInitialized = false;

DeviceState& GlobalDeviceState() {
    static DeviceState state;
    return state;
}

Platform::Gamepad* OpenFirstListedGamepad() {
    const std::vector<Platform::JoystickId> ids = Platform::ListGamepads();
    return ids.empty() ? nullptr : Platform::OpenGamepad(ids.front());
}

GamepadReading ReadGamepadState() {
    GamepadReading reading;
    Platform::Gamepad* gamepad = GlobalDeviceState().gamepad;
    if (gamepad == nullptr)
        return reading;
    for (int button = 0; button < GamepadButtons; ++button) {
        if (Platform::GamepadButtonDown(gamepad, button))
            reading.buttons |= 1u << button;
    }
    for (int axis = 0; axis < GamepadAxes; ++axis)
        reading.axes[static_cast<std::size_t>(axis)] = Platform::GamepadAxisValue(gamepad, axis);
    return reading;
}

void SampleDevices() {
    DeviceState& state = GlobalDeviceState();
    const Platform::KeyboardBits keys = Platform::GetKeyboardState();
    state.physical.keyboard.reset();
    for (std::size_t scancode = 0; scancode < KeyboardBits; ++scancode) {
        // The platform packs the keys into 64-bit words: scancode 70 is bit 6 of word 1.
        if ((keys[scancode / 64] >> (scancode % 64) & 1u) != 0)
            state.physical.keyboard.set(scancode);
    }
    float x = 0.0f;
    float y = 0.0f;
    state.physical.mouseButtons = Platform::GetMouseState(x, y);
    const GamepadReading reading = ReadGamepadState();
    state.physical.gamepadButtons = reading.buttons;
    state.physical.axes = reading.axes;
}

float BindingValue(const PhysicalInputs& state, const Binding& binding, float sensitivity) {
    // The case numbers follow the order of the alternatives in Binding; if that order changes,
    // std::get throws std::bad_variant_access.
    switch (binding.index()) {
    case 0: {
        const std::uint32_t scancode = std::get<KeyboardBinding>(binding).scancode;
        return scancode < KeyboardBits && state.keyboard.test(scancode) ? 1.0f : 0.0f;
    }
    case 1: {
        const unsigned button = std::get<MouseButtonBinding>(binding).button;
        return button >= 1 && button <= MouseButtons && (state.mouseButtons >> (button - 1) & 1u) != 0 ? 1.0f
                                                                                                       : 0.0f;
    }
    case 2: {
        const std::uint32_t button = std::get<GamepadButtonBinding>(binding).button;
        return button < GamepadButtons && (state.gamepadButtons >> button & 1u) != 0 ? 1.0f : 0.0f;
    }
    case 3: {
        const GamepadAxisBinding& axis = std::get<GamepadAxisBinding>(binding);
        if (axis.axis >= GamepadAxes)
            return 0.0f;
        const float v = AxisValue(state.axes, axis.axis, sensitivity);
        // Each direction of an axis is a binding of its own: at v = -0.5 the negative one gives
        // 0.5 and the positive one 0.
        if (axis.positive)
            return v > 0.0f ? std::fabs(v) : 0.0f;
        return v < 0.0f ? std::fabs(v) : 0.0f;
    }
    default:
        throw std::logic_error("input: binding without a device");
    }
}

bool IsAxisActive(int axis) {
    if (axis < 0 || axis >= GamepadAxes)
        return false;
    const PhysicalInputs& physical = GlobalDeviceState().physical;
    const std::int16_t raw = physical.axes[static_cast<std::size_t>(axis)];
    if (axis >= 4)
        return std::abs(static_cast<int>(raw)) > AxisActiveThreshold;
    // The partner axis counts through the radius, so raw 3000 beside a partner at 20000 is active,
    // though 3000 alone is not.
    const Binding binding = GamepadAxisBinding{static_cast<std::uint32_t>(axis), raw > 0};
    return BindingValue(physical, binding, 1.0f) > 0.0f;
}

bool IsOpenGamepad(std::int32_t joystickId) {
    Platform::Gamepad* gamepad = GlobalDeviceState().gamepad;
    return gamepad != nullptr && Platform::GamepadId(gamepad) == joystickId;
}

void SetPointerPosition(float x, float y) {
    // A negative size becomes 0 because std::clamp is undefined when the upper bound is below the
    // lower. The far edge is included, so x can reach 1920 at width 1920.
    const float width = static_cast<float>(std::max(Services::VideoWidth(), 0));
    const float height = static_cast<float>(std::max(Services::VideoHeight(), 0));
    PointerPosition& pointer = GlobalDeviceState().pointer;
    pointer.x = std::clamp(x, 0.0f, width);
    pointer.y = std::clamp(y, 0.0f, height);
}

} // namespace Engine::Input
