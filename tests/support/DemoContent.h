// What each part of the demo adds to the first pack's world: objects (each a key and its ".gao" bytes,
// listed in the world's object list) and the records those objects name (meshes, shape sets, scripts),
// stored in the pack after the world. Each part lives in its own file.
#pragma once

#include "support/WorldPackWriters.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Karnwick::Testing {

// Setting bit 4 of the behaviour header: the frame update steps the object's modifiers.
inline constexpr std::uint16_t DemoStepsModifiers = 0x10;

// A demo object (the demo's game, compact layout) placed at a point.
GaoWriter DemoPlacedObject(const char* name, float x, float y, float z);

struct DemoContent {
    std::vector<PackObject> objects;
    std::vector<std::uint8_t> records; // whole pack records, as PackWriter writes them
};

// Objects whose modifier chains hold inline kinds, one section masked out.
DemoContent DemoModifierContent();
// A floor with a mesh collision part and a dynamic body resting on it.
inline constexpr std::uint32_t DemoFloorKey = 0x0A001201u;
inline constexpr std::uint32_t DemoBodyKey = 0x0A001202u;
inline constexpr float DemoBodyRestHeight = 0.5f; // the floor lies at height 0
DemoContent DemoCollisionContent();
// Moving objects: an oscillation, a keyed curve, a pendulum, a swing set, wind, water and a floater.
DemoContent DemoMotionContent();
// A hanging chain of child objects on a moving owner.
DemoContent DemoChainContent();
inline constexpr std::uint32_t DemoChainOwnerKey = 0x0A001401u;
inline constexpr std::array<std::uint32_t, 4> DemoChainLinkKeys{0x0A001402u, 0x0A001403u, 0x0A001404u,
                                                                0x0A001405u};
// A tether on an object's child objects, with a collision box nearby.
DemoContent DemoTetherContent();
inline constexpr std::uint32_t DemoTetherOwnerKey = 0x0A001501u;
inline constexpr std::uint32_t DemoTetherTopKey = 0x0A001502u; // pinned
inline constexpr std::uint32_t DemoTetherMiddleKey = 0x0A001503u;
inline constexpr std::uint32_t DemoTetherEndKey = 0x0A001504u;
inline constexpr std::uint32_t DemoTetherBoxKey = 0x0A001505u;
// Two post-FX volumes sharing a portal, and a post-FX boundary, along the line y = DemoCameraZoneY.
DemoContent DemoCameraZoneContent();
inline constexpr std::uint32_t DemoLowerVolumeKey = 0x0A001601u;
inline constexpr std::uint32_t DemoUpperVolumeKey = 0x0A001602u;
inline constexpr std::uint32_t DemoPortalKey = 0x0A001603u;
inline constexpr std::uint32_t DemoBoundaryKey = 0x0A001604u;
inline constexpr float DemoCameraZoneY = 60.0f;
// The lower volume spans x -60 to -40, the upper one -40 to -20; the portal stands at x -40.
inline constexpr float DemoPortalX = -40.0f;
inline constexpr float DemoBoundaryX = -100.0f;
// The keys of its objects.
inline constexpr std::uint32_t DemoOscillatingKey = 0x0A001301u;
inline constexpr std::uint32_t DemoKeyedCurveKey = 0x0A001302u;
inline constexpr std::uint32_t DemoPendulumAnchorKey = 0x0A001303u;
inline constexpr std::uint32_t DemoPendulumWeightKey = 0x0A001304u;
inline constexpr std::uint32_t DemoSwingSetKey = 0x0A001305u;
inline constexpr std::uint32_t DemoSwingSeatKey = 0x0A001306u;

} // namespace Karnwick::Testing
