/*
 * Wraps SDL2's game controller calls behind engine button and axis numbers and an opaque Gamepad
 * pointer. Two tables indexed by engine number drive the conversion: state and name queries index
 * them directly, while the FromSdl functions used by event translation search them backwards.
 * Devices are found by walking SDL's device indices and comparing instance ids. A Gamepad pointer
 * is SDL's own controller pointer under another type.
 */
#include "core/platform/Gamepad.h"
#include "core/platform/GamepadCodes.h"

#include <SDL.h>

namespace Engine::Platform {
namespace {

// SDL3's button numbers to SDL2's. SDL2 lists the same buttons in the same order up to the touchpad
// (its paddles 1..4 are SDL3's right paddle 1, left paddle 1, right paddle 2, left paddle 2); it has
// no Misc2..Misc6.
constexpr SDL_GameControllerButton ButtonsToSdl[GamepadButtonCount] = {
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_GUIDE,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_DPAD_UP,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN,
    SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
    SDL_CONTROLLER_BUTTON_MISC1,
    SDL_CONTROLLER_BUTTON_PADDLE1,
    SDL_CONTROLLER_BUTTON_PADDLE2,
    SDL_CONTROLLER_BUTTON_PADDLE3,
    SDL_CONTROLLER_BUTTON_PADDLE4,
    SDL_CONTROLLER_BUTTON_TOUCHPAD,
    SDL_CONTROLLER_BUTTON_INVALID,
    SDL_CONTROLLER_BUTTON_INVALID,
    SDL_CONTROLLER_BUTTON_INVALID,
    SDL_CONTROLLER_BUTTON_INVALID,
    SDL_CONTROLLER_BUTTON_INVALID,
};

// Each entry is a real SDL2 axis, so axis lookups need no test for an invalid entry as the button
// lookups do.
constexpr SDL_GameControllerAxis AxesToSdl[GamepadAxisCount] = {
    SDL_CONTROLLER_AXIS_LEFTX,  SDL_CONTROLLER_AXIS_LEFTY,       SDL_CONTROLLER_AXIS_RIGHTX,
    SDL_CONTROLLER_AXIS_RIGHTY, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
};

// Mapping-string names of the buttons SDL2 does not have.
constexpr const char* ExtraButtonNames[] = {"misc2", "misc3", "misc4", "misc5", "misc6"};

// Undoes the cast made in OpenGamepad. Gamepad has no definition here, so the pointer must go back
// through this before SDL can use it.
SDL_GameController* Sdl(Gamepad* gamepad) {
    return reinterpret_cast<SDL_GameController*>(gamepad);
}

} // namespace

int GamepadButtonFromSdl(int sdlButton) {
    for (int button = 0; button < GamepadButtonCount; ++button) {
        // The second test matters because several table entries are INVALID: without it, an
        // invalid SDL button would match the first of them and come back as 21,
        // GamepadButtonMisc2.
        if (ButtonsToSdl[button] == sdlButton && sdlButton != SDL_CONTROLLER_BUTTON_INVALID)
            return button;
    }
    return -1;
}

int GamepadAxisFromSdl(int sdlAxis) {
    for (int axis = 0; axis < GamepadAxisCount; ++axis) {
        if (AxesToSdl[axis] == sdlAxis)
            return axis;
    }
    return -1;
}

std::vector<JoystickId> ListGamepads() {
    std::vector<JoystickId> ids;
    // SDL returns a negative count on failure, which skips the loop and gives an empty list.
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        if (!SDL_IsGameController(index))
            continue;
        // Device indices shift as pads come and go, so the list holds instance ids, which stay
        // with a device while it is connected.
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        if (id >= 0)
            ids.push_back(id);
    }
    return ids;
}

// Looks up the current device index afresh on each call. A joystick that SDL has no controller
// mapping for is found here, but SDL then fails to open it and the result is null.
Gamepad* OpenGamepad(JoystickId id) {
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        if (SDL_JoystickGetDeviceInstanceID(index) == id)
            return reinterpret_cast<Gamepad*>(SDL_GameControllerOpen(index));
    }
    SDL_SetError("No joystick with instance id %d", static_cast<int>(id));
    return nullptr;
}

// SDL counts the opens of a controller, so each successful OpenGamepad needs one close; null is
// ignored.
void CloseGamepad(Gamepad* gamepad) {
    if (gamepad)
        SDL_GameControllerClose(Sdl(gamepad));
}

JoystickId GamepadId(Gamepad* gamepad) {
    if (!gamepad)
        return -1;
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(Sdl(gamepad)));
}

bool GamepadButtonDown(Gamepad* gamepad, int button) {
    // The range test must come before the table is indexed.
    if (!gamepad || button < 0 || button >= GamepadButtonCount)
        return false;
    const SDL_GameControllerButton sdl = ButtonsToSdl[button];
    return sdl != SDL_CONTROLLER_BUTTON_INVALID && SDL_GameControllerGetButton(Sdl(gamepad), sdl) != 0;
}

std::int16_t GamepadAxisValue(Gamepad* gamepad, int axis) {
    if (!gamepad || axis < 0 || axis >= GamepadAxisCount)
        return 0;
    // Sticks read -32768 to 32767 and triggers 0 to 32767.
    return SDL_GameControllerGetAxis(Sdl(gamepad), AxesToSdl[axis]);
}

bool RumbleGamepad(Gamepad* gamepad, std::uint16_t low, std::uint16_t high, std::uint32_t durationMs) {
    if (!gamepad) {
        // Sets SDL's error text so that a null gamepad leaves a reason, as a failed SDL call does.
        SDL_SetError("Invalid gamepad");
        return false;
    }
    return SDL_GameControllerRumble(Sdl(gamepad), low, high, durationMs) == 0;
}

const char* GamepadButtonName(int button) {
    if (button < 0 || button >= GamepadButtonCount)
        return nullptr;
    // Relies on the INVALID entries being exactly the run from Misc2 to the end: button 21 gives
    // index 0, "misc2", and button 25 gives index 4, "misc6".
    if (ButtonsToSdl[button] == SDL_CONTROLLER_BUTTON_INVALID)
        return ExtraButtonNames[button - GamepadButtonMisc2];
    return SDL_GameControllerGetStringForButton(ButtonsToSdl[button]);
}

const char* GamepadAxisName(int axis) {
    if (axis < 0 || axis >= GamepadAxisCount)
        return nullptr;
    return SDL_GameControllerGetStringForAxis(AxesToSdl[axis]);
}

} // namespace Engine::Platform
