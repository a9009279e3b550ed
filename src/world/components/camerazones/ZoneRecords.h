// The records of the three camera-zone kinds, each owned by its modifier through the payload slot:
// the post-FX volume (kind 39), the post-FX boundary (kind 40) and the distance post-FX (kind 41); and
// the camera record the zone tests use.
#pragma once

#include "core/math/Vector.h"
#include "fx/ZoneSettings.h"

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World::Components {

inline constexpr std::uint32_t PostFxVolumeKind = 39;
inline constexpr std::uint32_t PostFxBoundaryKind = 40;
inline constexpr std::uint32_t DistancePostFxKind = 41;

// Kind 39: the settings that apply while the camera is inside the owner's box, and the portal objects it
// shares with neighbouring volumes (filled by the resource requests).
struct PostFxVolume {
    FX::ScreenEffects::ZoneSettings settings;
    vur::ziz::GameObject* portals[FX::ScreenEffects::MaxZonePortals] = {};
    std::uint32_t portalCount = 0;
};

// One range of a boundary: its times, whether the view angle scales it, and its effect.
struct PostFxRange {
    float threshold = 0.0f;
    float fadeIn = 0.0f;
    float fadeOut = 0.0f;
    float hold = 0.0f;
    std::uint8_t scaleByViewAngle = 0;
    FX::ScreenEffects::RangeEffect effect;
};

// Kind 40. Shape: the crossing axis (0 X, 1 Y, 2 Z); 3 is Y without the crossing test and with the
// reversed view-angle factor. The first range fires for a camera that entered on the negative side, the
// second for one that entered on the positive side.
struct PostFxBoundary {
    std::uint32_t shape = 0;
    PostFxRange first;
    PostFxRange second;
    float extraTime = 0.0f; // added to a fired range's duration
    std::uint8_t firstFired = 0;
    std::uint8_t secondFired = 0;
    float timer = 0.0f; // seconds since the last firing
    float endTime = 0.0f;
    Math::Vec3 entryPoint;   // the camera relative to the owner when it last entered the box
    std::uint8_t armed = 0;  // the camera has been outside since the last firing
    std::uint8_t inside = 0; // the camera was inside at the last step
};

// Kind 41: settings whose strength follows the distance between the owner and the target.
struct DistancePostFx {
    FX::ScreenEffects::ZoneSettings settings;
    float innerRadius = 0.0f;
    float outerRadius = 0.0f;
    vur::ziz::GameObject* target = nullptr;
};

// Where the camera is and where it looks.
struct CameraRecord {
    Math::Vec3 position;
    Math::Vec3 view;
};

} // namespace Engine::World::Components
