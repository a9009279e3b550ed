// Screen-effect sequences: small timed scripts that fade screen effects in, hold them and fade them out
// (a pinch with colour-diffusion wobble, a motion blur with a grey overlay tint, a flash with a red
// overlay), claiming the effects they drive so that the camera zones leave them alone. A sequence lives
// in a render-manager node of type 26, whose update steps it and removes the node when it ends.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vur::ziz {
struct RenderManagerNode;
}

namespace Engine::FX::ScreenEffects {

struct Sequence {
    // 0 none, 1 pinch, 2 tint, 3 flash, 4 a kind without behaviour.
    std::int32_t kind = 0;
    // 0 none, 1 start, 2 fade out, 3 white pulse, 4 diffusion cut, 5 quick end; taken by the next step.
    std::int32_t pendingCommand = 0;
    // 0 fade in, 1 hold, 2 fade out, 3 quick end.
    std::int32_t phase = 0;
    float random = 0.5f; // the node creator's random factor; its distance from 0.5 counts
    float time = 0.0f;   // seconds in the phase
    float pinchExponent = 0.0f;
    float wobble = 0.0f; // colour-diffusion wobble
    float swirlAngle = 0.0f;
    std::uint8_t savedOverlaySwitch = 0;
    float savedOverlay[3] = {}; // 0..255
    std::uint8_t pulseActive = 0;
    std::uint8_t diffusionCutRequest = 0;
    float pulseTime = 0.0f;

    // One step of dt seconds; false once the sequence has ended.
    bool Step(float dt);
};

inline constexpr std::int32_t CommandEvent = 26100;
inline constexpr std::int32_t KindEvent = 26101;
inline constexpr std::int32_t PhaseEvent = 26300;
inline constexpr std::int32_t PulseEvent = 26301;

// Events 26100 (pending command), 26101 (kind), 26300 (phase) and 26301 (pulse and diffusion cut bits);
// other events are ignored.
void SetModeFromEvent(Sequence& sequence, std::int32_t event, std::int32_t type);

// Removes from the list the first node of each id that a node holding a sequence carries.
void RemoveSequenceNodes(std::vector<std::shared_ptr<vur::ziz::RenderManagerNode>>& nodes);

// The pinch as the sequences start it: claimed and switched on, parameters 0..7 = (10, 0, 0, 0, 0, 0, 0.5,
// 1), alpha 255.
void ApplyPinchPreset();
// The colour-diffusion strength as a whole count: trunc(strength x 128 x 0.95), 0 when not finite.
std::int32_t DiffusionStepCount();

// The overlay (effect 29) of the second and third game; nothing in the first, which has no overlay.
void SetOverlaySwitch(std::uint8_t on);
// Channel by parameter index as SetParameter maps it, value 0..255.
void SetOverlayColour(std::uint32_t index, float value);
// Keeps the overlay's switch and colour (0..255) in the sequence.
void SaveOverlayColour(Sequence& sequence);
// The overlay at a fraction f of the way from the saved colour to the target (0..255).
void BlendOverlayColour(const Sequence& sequence, const float (&target)[3], float f);

} // namespace Engine::FX::ScreenEffects
