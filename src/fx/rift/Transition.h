// The third game's Rift transition: once per fixed step the driver follows the player into and out of the
// Rift's shaft (states 0 idle, 1 approaching, 2 entered, 3 inside, 4 pulled, 5 leaving), takes over the
// drawn world's camera with springs while the player is in, blends it back when the player leaves, and
// writes the renderers' rift-vortex parameters. Main thread only.
#pragma once

#include "core/math/Matrix4.h"
#include "core/math/Vector.h"
#include "fx/rift/Fade.h"
#include "fx/rift/Spring.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Engine::FX::Rift {

struct TransitionTable;

// What both renderers' rift-vortex effect reads, written every step.
struct RendererParameters {
    std::uint8_t inside = 0; // states 2, 3, 4
    float centreX = 0.0f;
    float centreY = 0.0f;
    float radius = 0.0f;     // the constant 8.0
    float lowerBound = 0.0f; // lower height - 400
    float upperBound = 0.0f; // upper height + 400
    float anchorHeight = 0.0f;
    std::uint8_t visible = 0; // states 1, 2, 4, 5
    float fadeBefore = 0.0f;
    float fadeAfter = 0.0f;
    float extraBefore = 0.0f;
    float extraAfter = 0.0f;
    std::uint8_t fading = 0; // states 1, 4
    std::uint8_t drawn = 0;  // states 1, 3, 4
};
const RendererParameters& CurrentRendererParameters();

// A trigger object's cached token and the value of its trigger variable.
struct ScanEntry {
    std::uint32_t token = 0;
    float value = 0.0f;
};

struct TransitionState {
    int state = 0;
    float stateTime = 0.0f;
    Fade fade;
    float exitTime = 0.0f;
    std::uint32_t playerToken = 0;
    Math::Vec3 previousPosition;
    std::uint8_t positionValid = 0;
    // The captured world's token (0: the camera is not captured), its view when read (and the one before),
    // its field of view then (and the one before) and when captured.
    std::uint32_t capturedWorld = 0;
    Math::Matrix4 baseCamera = Math::Matrix4::Identity();
    Math::Matrix4 previousBaseCamera = Math::Matrix4::Identity();
    float baseFov = 0.0f;
    float previousBaseFov = 0.0f;
    float captureFov = 0.0f;
    Math::Matrix4 lastOutput = Math::Matrix4::Identity();
    float blendOut = 0.0f; // 0..1 over 1.6 s once the player is out
    float timeInside = 0.0f;
    std::uint8_t latch = 0;
    float latchTimer = 0.0f;
    Math::Vec3 facing;
    Spring anchor;
    Spring cameraOffset;
    Spring lookOffset;
    Spring facingSpring;
    std::unordered_map<std::uint32_t, ScanEntry> scanCache;
    std::uint32_t tableGeneration = 0;
};
const TransitionState& CurrentTransition();

// Variables of the trigger objects' scripts.
inline constexpr std::uint32_t TriggerValueVariable = 0x88184827u; // float, changes to trigger
inline constexpr std::uint32_t FadeTimeVariable = 0x42cf3d90u;     // float, the fade's duration
inline constexpr std::uint32_t StateFlagVariable = 0xf9eb1425u;    // int, non-zero while it pulls

struct ScanResult {
    float value = 0.0f;
    bool found = false;
};
// The first listed object whose trigger value changed since the last scan and that lies within the
// radius of the point gives its fade time (at least 0). Objects that do not resolve leave the cache.
ScanResult ScanTriggerObjects(const std::vector<std::uint32_t>& keys, const Math::Vec3& player, float radius);

struct SpringTargets {
    Math::Vec3 cameraOffset;
    Math::Vec3 lookOffset;
    Math::Vec3 facing;
};
// States 0 and 5 keep the springs where they are; otherwise the camera rises along n ((0, 0, 1) while
// approaching, else away from the shaft's axis and steeply up) by min(7, 3 + 0.8 x time inside), looks
// 30 units down n and faces the player's facing.
SpringTargets CameraTarget(const TransitionState& driver, const TransitionTable& table,
                           const Math::Vec3& player);

// One fixed step: `advancing` is false while the clock resynchronises.
void UpdateTransition(bool advancing, float dt);
// Gives the captured world's view back (when it still exists) and forgets the capture.
void ReleaseCamera();
// Releases the camera, forgets the table and starts the driver afresh (teardown, tests).
void ResetTransition();

} // namespace Engine::FX::Rift
