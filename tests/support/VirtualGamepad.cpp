#include "support/VirtualGamepad.h"

#include <SDL.h>

#include <string>

namespace Karnwick::Testing {
namespace {

constexpr int ButtonCount = SDL_CONTROLLER_BUTTON_MAX; // the 21 buttons SDL2 knows
constexpr int AxisCount = SDL_CONTROLLER_AXIS_MAX;

// Joystick button b is controller button b and joystick axis a controller axis a, in SDL2's order.
void AddMapping(SDL_JoystickGUID guid) {
    char text[33] = {};
    SDL_JoystickGetGUIDString(guid, text, sizeof(text));
    std::string mapping = std::string(text) + ",Karnwick Virtual Gamepad,";
    for (int b = 0; b < ButtonCount; ++b)
        mapping +=
            std::string(SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(b))) +
            ":b" + std::to_string(b) + ",";
    for (int a = 0; a < AxisCount; ++a)
        mapping += std::string(SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(a))) +
                   ":a" + std::to_string(a) + ",";
    SDL_GameControllerAddMapping(mapping.c_str());
}

} // namespace

VirtualGamepad::VirtualGamepad() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = AxisCount;
    desc.nbuttons = ButtonCount;
    desc.button_mask = (1u << ButtonCount) - 1;
    desc.axis_mask = (1u << AxisCount) - 1;
    // With a vendor and product the GUID leaves the name out, and a mapping added for it is found.
    desc.vendor_id = 0x1209;
    desc.product_id = 0x0001;
    desc.name = "Karnwick Virtual Gamepad";
    desc.userdata = this;
    desc.Rumble = &VirtualGamepad::RecordRumble;
    deviceIndex_ = SDL_JoystickAttachVirtualEx(&desc);
    if (deviceIndex_ < 0)
        return;
    // SDL's own mapping of a virtual controller leaves the touchpad out; ours replaces it.
    AddMapping(SDL_JoystickGetDeviceGUID(deviceIndex_));
    joystick_ = SDL_JoystickOpen(deviceIndex_);
    if (joystick_)
        id_ = SDL_JoystickInstanceID(joystick_);
}

VirtualGamepad::~VirtualGamepad() {
    Detach();
}

void VirtualGamepad::SetButton(int button, bool down) {
    if (joystick_)
        SDL_JoystickSetVirtualButton(joystick_, button, down ? SDL_PRESSED : SDL_RELEASED);
}

void VirtualGamepad::SetAxis(int axis, std::int16_t value) {
    if (joystick_)
        SDL_JoystickSetVirtualAxis(joystick_, axis, value);
}

void VirtualGamepad::Update() {
    SDL_JoystickUpdate();
}

void VirtualGamepad::Detach() {
    if (!joystick_)
        return;
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
        if (SDL_JoystickGetDeviceInstanceID(index) == id_) {
            SDL_JoystickDetachVirtual(index);
            break;
        }
    }
}

int VirtualGamepad::RecordRumble(void* self, std::uint16_t low, std::uint16_t high) {
    static_cast<VirtualGamepad*>(self)->rumbles_.push_back({low, high});
    return 0;
}

} // namespace Karnwick::Testing
