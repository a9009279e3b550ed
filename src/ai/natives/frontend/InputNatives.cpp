// The scripts' input: buttons held, pressed and released through the script button map, the camera
// axes, whether the keyboard and mouse are in use, the gamepad rumble under the scripts' switch, and the
// third game's native that only drops its two arguments.
#include "ai/natives/frontend/FrontendNativeRows.h"

#include "ai/hooks/ScriptHooks.h"
#include "ai/natives/Adapter.h"
#include "ai/natives/ScriptButtons.h"
#include "core/AppState.h"
#include "input/ActionQueries.h"
#include "input/DeviceState.h"
#include "input/InputServices.h"
#include "input/Rumble.h"

#include <algorithm>
#include <cstdlib>

namespace Engine::AI::Natives {
namespace {

// A held button reads as 255, while the pressed and released natives answer 1.
constexpr std::int32_t HeldAnswer = 255;
constexpr std::int32_t KeyboardDevice = 0;
constexpr std::int32_t GamepadDevice = 2;

std::int32_t IsButtonDown(std::int32_t player, std::int32_t button) {
    const std::int32_t action = ScriptButtonAction(static_cast<std::uint32_t>(button));
    // The test for a negative action must come before the cast: an unmapped button would otherwise
    // turn into a huge index for IsActionDown.
    if (player != 0 || action < 0 || !Input::IsActionDown(static_cast<std::size_t>(action)))
        return 0;
    // The hook is asked only once the button is known to be down, and it can then turn the answer
    // back to 0 in the third game alone.
    if (Core::CurrentGame() == 2 && Hooks::SuppressInput(1, action))
        return 0;
    return HeldAnswer;
}

std::int32_t WasButtonPressed(std::int32_t player, std::int32_t button) {
    return ButtonPressedForScript(player, static_cast<std::uint32_t>(button)) ? 1 : 0;
}

std::int32_t WasButtonReleased(std::int32_t player, std::int32_t button) {
    const std::int32_t action = ScriptButtonAction(static_cast<std::uint32_t>(button));
    return player == 0 && action >= 0 && Input::IsActionHeld(static_cast<std::size_t>(action)) ? 1 : 0;
}

// Shared by the two look natives, which differ only in the mode they pass, 0 or 1. Every player
// number other than 0 counts as the second player.
Math::Vec3 LookAxes(std::int32_t player, int mode) {
    const std::array<float, 3> axes = Input::CameraLookAxes(player != 0, mode);
    return {axes[0], axes[1], axes[2]};
}

Math::Vec3 GetCameraLookAxes(std::int32_t player) {
    return LookAxes(player, 0);
}

Math::Vec3 GetCameraLookAxesWithMouse(std::int32_t player) {
    return LookAxes(player, 1);
}

// The third game asks for the keyboard itself, the others for anything but the gamepad.
bool KeyboardMouseInput() {
    // A device value of 1, for example, counts as keyboard and mouse in the first two games but
    // not in the third.
    const std::int32_t device = Input::ActiveDevice();
    return Core::CurrentGame() == 2 ? device == KeyboardDevice : device != GamepadDevice;
}

std::int32_t IsKeyboardMouseInput() {
    return KeyboardMouseInput() ? 1 : 0;
}

// The answer is 1 on a gamepad, so a script can multiply by it without asking which device is in
// use.
float GetKeyboardMouseFactorFive() {
    return KeyboardMouseInput() ? 5.0f : 1.0f;
}

float GetKeyboardMouseFactorTwo() {
    return KeyboardMouseInput() ? 2.0f : 1.0f;
}

// The gate of both motor natives. When it refuses, they return before recording a strength or
// writing a motor word, so the earlier values stand.
bool RumbleAllowed(std::int32_t player) {
    return player == 0 && Input::GlobalDeviceState().gamepad != nullptr &&
           Input::Services::VibrationEnabled() && Input::ScriptRumbleState().enabled;
}

// Widened to 64 bits because the lowest 32-bit number has no positive twin: -2147483648 becomes
// 2147483648 and is then capped at 2147483647.
std::int32_t Magnitude(std::int32_t value) {
    return static_cast<std::int32_t>(std::min<std::int64_t>(std::llabs(value), INT32_MAX));
}

void SetRumbleHighMotor(std::int32_t player, std::int32_t strength) {
    if (!RumbleAllowed(player))
        return;
    Input::ScriptRumbleState().firstStrength = Magnitude(strength);
    // This motor is driven either fully or not at all: strengths 1 and 200 both write 0xFFFF. The
    // size of the strength survives only in firstStrength.
    Input::SetRumbleWord(0, strength != 0 ? 0xFFFF : 0);
}

void SetRumbleLowMotor(std::int32_t player, std::int32_t strength, std::int32_t secondStrength) {
    if (!RumbleAllowed(player))
        return;
    Input::ScriptRumbleState().secondStrength = Magnitude(secondStrength);
    // The factor 257 spreads 0-255 over the whole 16-bit word: 128 gives 32896 and 255 gives
    // 65535. The cap has to come first, since 256 * 257 = 65792 would no longer fit. The word is
    // made from strength, while secondStrength is only recorded.
    Input::SetRumbleWord(1, static_cast<std::uint16_t>(std::min(Magnitude(strength), 255) * 257));
}

void EnableRumble(std::int32_t enable) {
    Input::ScriptRumbleState().enabled = enable != 0;
    // The motors are stopped here because, with the switch off, RumbleAllowed refuses the motor
    // natives, and a script could no longer write a 0 to end a running rumble.
    if (enable == 0)
        Input::StopRumble();
}

std::int32_t IsRumbleEnabled() {
    return Input::ScriptRumbleState().enabled ? 1 : 0;
}

void DropTwoArguments(Dropped, Dropped) {}

constexpr NativeRow InputTable[] = {
    Row<IsButtonDown>(7004),
    Row<GetCameraLookAxes>(7005),
    Row<WasButtonPressed>(7006),
    Row<WasButtonReleased>(7007),
    Row<GetCameraLookAxesWithMouse>(7008),
    Row<SetRumbleHighMotor>(7010),
    Row<SetRumbleLowMotor>(7011),
    Row<EnableRumble>(7015),
    Row<IsRumbleEnabled>(7016),
    Row<DropTwoArguments>(15816, Game2),
    Row<IsKeyboardMouseInput>(18052),
    Row<GetKeyboardMouseFactorFive>(18054),
    Row<GetKeyboardMouseFactorTwo>(18055),
};

} // namespace

NativeRows InputRows() {
    return InputTable;
}

} // namespace Engine::AI::Natives
