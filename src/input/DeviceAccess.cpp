/*
 * Wraps the SDL2 calls for gamepad, keyboard and mouse behind plain types, so callers need no SDL
 * header. A Gamepad pointer is an SDL_GameController pointer under another type: the open
 * functions cast it one way and Controller casts it back before it reaches SDL. The caller keeps
 * the handle, passes it to the other gamepad calls and ends with CloseGamepad. Null handles and
 * out-of-range button, axis or scancode numbers get a neutral answer here and do not reach SDL.
 */
#include "input/DeviceAccess.h"

#include "core/AppState.h"

#include <SDL.h>

namespace Engine::Input::Devices {
namespace {

SDL_GameController* Controller(Gamepad* gamepad) { return reinterpret_cast<SDL_GameController*>(gamepad); }

bool GamepadsAvailable() { return SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0; }

} // namespace

// Joysticks that SDL has no controller mapping for are skipped. The first match decides the
// result: if opening it fails, null comes back and later devices are not tried.
Gamepad* OpenFirstGamepad() {
    if (!GamepadsAvailable())
        return nullptr;
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        if (SDL_IsGameController(index))
            return reinterpret_cast<Gamepad*>(SDL_GameControllerOpen(index));
    }
    return nullptr;
}

Gamepad* OpenGamepad(std::int32_t joystickId) {
    if (!GamepadsAvailable())
        return nullptr;
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        // Device indices shift as devices come and go, so the stable instance id is matched to
        // find the index that opening needs.
        if (SDL_JoystickGetDeviceInstanceID(index) == joystickId && SDL_IsGameController(index))
            return reinterpret_cast<Gamepad*>(SDL_GameControllerOpen(index));
    }
    return nullptr;
}

void CloseGamepad(Gamepad* gamepad) {
    if (gamepad != nullptr)
        SDL_GameControllerClose(Controller(gamepad));
}

std::int32_t GamepadId(Gamepad* gamepad) {
    // -1 cannot match a real device, as SDL's instance ids start at 0.
    if (gamepad == nullptr)
        return -1;
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(Controller(gamepad)));
}

bool GamepadButton(Gamepad* gamepad, int button) {
    // SDL2 numbers its 21 buttons as SDL3 numbers its first 21.
    if (gamepad == nullptr || button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX)
        return false;
    return SDL_GameControllerGetButton(Controller(gamepad), static_cast<SDL_GameControllerButton>(button)) != 0;
}

std::int16_t GamepadAxis(Gamepad* gamepad, int axis) {
    if (gamepad == nullptr || axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX)
        return 0;
    return SDL_GameControllerGetAxis(Controller(gamepad), static_cast<SDL_GameControllerAxis>(axis));
}

void RumbleGamepad(Gamepad* gamepad, std::uint16_t low, std::uint16_t high, std::uint32_t durationMs) {
    if (gamepad != nullptr)
        SDL_GameControllerRumble(Controller(gamepad), low, high, durationMs);
}

std::bitset<512> KeyboardState() {
    std::bitset<512> bits;
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    if (keys == nullptr)
        return bits;
    // Caps the copy at the bitset's size, since set throws std::out_of_range past bit 511.
    const int limit = count < 512 ? count : 512;
    for (int scancode = 0; scancode < limit; ++scancode) {
        if (keys[scancode] != 0)
            bits.set(static_cast<std::size_t>(scancode));
    }
    return bits;
}

std::uint32_t MouseState(float& x, float& y) {
    int ix = 0;
    int iy = 0;
    const Uint32 buttons = SDL_GetMouseState(&ix, &iy);
    x = static_cast<float>(ix);
    y = static_cast<float>(iy);
    return buttons;
}

void RelativeMouseState(float& x, float& y) {
    int dx = 0;
    int dy = 0;
    // SDL resets the accumulated motion on each read, so a second reader in the same frame would
    // take motion away from the first.
    SDL_GetRelativeMouseState(&dx, &dy);
    x = static_cast<float>(dx);
    y = static_cast<float>(dy);
}

void SetRelativeMouseMode(bool on) {
    // SDL2's relative mode takes no window argument, so the main window serves only as the
    // condition.
    if (Core::App().mainWindow != nullptr)
        SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
}

const char* ScancodeName(std::uint32_t scancode) {
    if (scancode >= SDL_NUM_SCANCODES)
        return "";
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
    return name != nullptr ? name : "";
}

const char* GamepadButtonName(std::uint32_t button) {
    if (button >= SDL_CONTROLLER_BUTTON_MAX)
        return nullptr;
    return SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
}

const char* GamepadAxisName(std::uint32_t axis) {
    if (axis >= SDL_CONTROLLER_AXIS_MAX)
        return nullptr;
    return SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(axis));
}

} // namespace Engine::Input::Devices
