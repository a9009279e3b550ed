// The light records the world draws read: one light with its world placement and falloff, a light set
// of up to four lights for one object, and the light-transform cache that brings lights into an
// object's space. The scene lights fill these; the Direct3D 9 draws light vertices from them.
#pragma once

#include "core/math/Transform.h"
#include "render/scene/TangentFrames.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Engine::Render {

namespace LightType {
inline constexpr std::uint32_t Directional = 1;
inline constexpr std::uint32_t Attenuated = 2; // lit along its direction, faded by distance
inline constexpr std::uint32_t Point = 3;
inline constexpr std::uint32_t Spot = 4;
} // namespace LightType

namespace LightFlag {
inline constexpr std::uint32_t NoFacing = 1u << 4;
inline constexpr std::uint32_t Subtractive = 1u << 7;
inline constexpr std::uint32_t FromObjectOrigin = 1u << 20;
} // namespace LightFlag

// No padding: light sets are compared byte for byte.
struct LightRecord {
    Math::Transform::Value matrix = Math::Transform::Value::Identity();
    Math::Transform::Flags matrixFlags;
    std::uint8_t reserved = 0;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    std::uint32_t packedColour = 0; // red in the low byte
    float position[3] = {};
    float direction[3] = {};
    float colour[3] = {};
    float specular[3] = {};
    float innerRadius = 0.0f;
    float outerRadius = 0.0f; // also the float model's range
    float rangeScale = 0.0f;
    float coneInner = 0.0f; // half-angles, radians
    float coneOuter = 0.0f;
    float cosineOffset = 0.0f;
    float cosineScale = 0.0f;
    float reserved2 = 0.0f;
};
static_assert(sizeof(LightRecord) == 160);

struct LightSet {
    float ambient[3] = {};
    std::uint32_t lightCount = 0;
    std::array<LightRecord, 4> lights{};
    std::uint8_t packedModel = 0;
    std::uint8_t addAmbient = 0;
    std::uint8_t modulate = 0;
    std::uint8_t reserved = 0;
    std::uint32_t packedAmbient = 0;
    // Per-vertex arrays (32-bit colours, red low), owned by the caller.
    const std::uint32_t* modulation = nullptr;
    std::uint32_t modulationCount = 0;
    const std::uint32_t* baseColours = nullptr;
    std::uint32_t baseColourCount = 0;
};
// The bytes before the per-vertex arrays describe the lighting itself.
inline constexpr std::size_t LightSetKeyBytes = offsetof(LightSet, modulation);
static_assert(LightSetKeyBytes == 16 + 4 * sizeof(LightRecord) + 8);

// A light made relative to a draw: the light transform it was made from, its position and direction.
struct LightSlot {
    Math::Transform::Value matrix;
    Math::Transform::Flags flags;
    Math::Vec3 position;
    Math::Vec3 direction;
};

} // namespace Engine::Render

namespace vur::ziz {
struct WorldContainer;
}

namespace Engine::Render {

// The frame's lights of the world, in gathering order (null entries possible).
void GatherFrameLights(vur::ziz::WorldContainer& world, int gameIndex, bool shadowsRequested,
                       std::vector<const void*>& lights);

} // namespace Engine::Render
