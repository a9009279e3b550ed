// The lights of a world as the renderers see them: light objects (game objects whose light visual is a
// type-2 record) turned into value records once a frame, gathered into capped vertex-lit and per-pixel
// lists, and the per-object choice of the few strongest lights that reach an object.
//
// Light flag word: bits 0-3 the type (0 point, 1 directional, 2 spot, 3 and others no light; 5 a
// special light), 0x200 vertex-lit, 0x2000 a point light lighting like a directional one, 0x8000
// restricts directional-class lights, 0x80000 a per-pixel light object, 0x200000 enabled, bits 22-23
// equal to 2 a per-pixel light, bits 24-28 the light group (groups 0 to 7 have a group bit).
#pragma once

#include "core/math/Transform.h"
#include "core/math/Vector.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::Resource {
struct LightNode;
}

namespace Engine::Render {

inline constexpr std::uint32_t LightVertexLit = 0x200;
inline constexpr std::uint32_t LightPointAsDirectional = 0x2000;
inline constexpr std::uint32_t LightRestricted = 0x8000;
inline constexpr std::uint32_t LightPerPixelObject = 0x80000;
inline constexpr std::uint32_t LightEnabledBit = 0x200000;
inline constexpr std::uint32_t LightPerPixelMask = 0xC00000;
inline constexpr std::uint32_t LightPerPixel = 0x800000;
inline constexpr std::uint32_t LightSpecialType = 5;

struct LightDescriptor {
    std::uint8_t lightClass = 3;  // 0 point, 1 directional, 2 spot, 3 other
    std::uint8_t groupBit = 0;    // 1 << group for groups 0 to 7
    std::uint8_t directional = 0; // type 1, or type 0 with 0x2000
    std::uint8_t restricted = 0;  // 0x8000
    std::uint8_t special = 0;     // type 5
};

// Inline: every candidate test of every object reads it.
constexpr LightDescriptor DescribeLight(std::uint32_t flags) {
    LightDescriptor d;
    const std::uint32_t type = flags & 0xF;
    d.lightClass = type <= 2 ? static_cast<std::uint8_t>(type) : 3;
    const std::uint32_t group = (flags >> 24) & 0x1F;
    d.groupBit = group < 8 ? static_cast<std::uint8_t>(1u << group) : 0;
    d.directional = type == 1 || (type == 0 && (flags & LightPointAsDirectional)) ? 1 : 0;
    d.restricted = (flags & LightRestricted) ? 1 : 0;
    d.special = type == LightSpecialType ? 1 : 0;
    return d;
}

// What a light block entry carries of a light (everything of its record but the leading object pointer
// and the box extents).
struct LightEntry {
    vur::ziz::GameObject* object = nullptr;
    std::uint32_t kind = 0; // 1 directional, 2 point lighting as directional, 3 point, 4 spot, 0 other
    std::uint32_t flags = 0;
    std::uint32_t colour = 0; // colour A
    Math::Vec3 position;
    Math::Vec3 direction;    // the light's y axis (scaled), normalised unless tiny
    Math::Vec3 rawDirection; // the same unnormalised
    Math::Transform::Value transform;
    std::uint16_t classification = 0;
    Math::Transform::Flags transformFlags;
    float colourA[3] = {};
    float colourB[3] = {};
    float rangeStart = 0.0f;
    float rangeEnd = 0.0f;
    float rangeScale = 0.0f; // 1 / (end - start)
    float innerAngle = 0.0f;
    float outerAngle = 0.0f;
    float outerCosine = 0.0f;
    float coneFactor = 0.0f; // 1 / (cos inner - cos outer), the float maximum for equal angles
};

struct WorldLight {
    vur::ziz::GameObject* object = nullptr;
    LightEntry entry;
    float extents[3] = {}; // the light object's three floats after its working box
};

struct GatheredLights {
    std::vector<WorldLight> vertexLit;
    std::vector<WorldLight> perPixel;
    std::vector<vur::ziz::GameObject*> lightObjects;
};

// The light record of an object: its graphic tree when that is a type-2 light, else null.
const Resource::LightNode* LightDataOf(const vur::ziz::GameObject& object);

// Channel bytes 0, 1 and 2 of a packed colour divided by 255.
void ColourFloats(std::uint32_t colour, float out[3]);

WorldLight BuildWorldLight(const vur::ziz::GameObject& object, const Resource::LightNode& light);

// Empties the lists, then gathers the world's enabled lights (at most 200 per list for a per-pixel frame,
// else 100); a per-pixel light object goes only into the object list, and only when collectLightObjects.
void GatherWorldLights(const vur::ziz::WorldContainer* world, bool perPixel, bool collectLightObjects,
                       GatheredLights& out);

// The frame's gathered lights (main thread), filled once a frame for the session's current world.
GatheredLights& FrameLights();
void GatherCurrentWorldLights(bool perPixel);
// Empties the frame's lists (a world going away, tests).
void ClearFrameLights();

// The colour of the lights at an object, added to base one light at a time with per-channel saturation
// (each byte halved, added and doubled). Directional-class lights count only when allowDirectional and
// unrestricted; lights of a group in exclude do not count.
std::uint32_t VertexLightColour(const vur::ziz::GameObject& object, std::span<const WorldLight> lights,
                                std::uint32_t base, bool allowDirectional, std::uint8_t exclude);

// 0xFF000000 with the summed colours of the light objects at the position, each channel clamped to 255:
// a light counts fully within its near distance or when its flags have 0x1, 0x4 or 0x8, not at all
// beyond its far distance, and linearly in between. Null entries and objects without a light record add
// nothing.
std::uint32_t SumLightColours(const Math::Vec3& position, const vur::ziz::GameObject* const* lights,
                              std::size_t count);

} // namespace Engine::Render
