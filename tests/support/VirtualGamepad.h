// A virtual game controller for tests: a virtual SDL joystick with the 21 buttons and 6 axes of a
// standard gamepad, known to SDL as a game controller. Buttons and axes are set by the engine's
// (SDL3) numbers; rumble requests are recorded. Needs a running SdlSession.
#pragma once

#include <cstdint>
#include <vector>

struct _SDL_Joystick;

namespace Karnwick::Testing {

class VirtualGamepad {
public:
    struct Rumble {
        std::uint16_t low;
        std::uint16_t high;
    };

    VirtualGamepad();
    ~VirtualGamepad();
    VirtualGamepad(const VirtualGamepad&) = delete;
    VirtualGamepad& operator=(const VirtualGamepad&) = delete;

    bool Ok() const { return joystick_ != nullptr; }
    // The joystick instance id; -1 when attaching failed.
    std::int32_t Id() const { return id_; }

    // Engine button 0..20 (SDL2 has no Misc2..Misc6) and axis 0..5. The change reaches SDL (state and
    // events) at its next joystick update (SDL_PumpEvents or Update).
    void SetButton(int button, bool down);
    void SetAxis(int axis, std::int16_t value);
    void Update();

    // Detaches the device (SDL then reports its removal); the destructor does it otherwise.
    void Detach();

    const std::vector<Rumble>& Rumbles() const { return rumbles_; }

private:
    static int RecordRumble(void* self, std::uint16_t low, std::uint16_t high);

    _SDL_Joystick* joystick_ = nullptr;
    int deviceIndex_ = -1;
    std::int32_t id_ = -1;
    std::vector<Rumble> rumbles_;
};

} // namespace Karnwick::Testing
