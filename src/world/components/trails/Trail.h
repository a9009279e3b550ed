// Kind 9: ribbons behind moving bones. For each listed bone of its owner a trail keeps a ring of eight
// edge pairs, sampled in fixed 1/30 s ticks interpolated within the step, and builds a textured triangle
// strip per bone for the renderers each frame.
#pragma once

#include "core/math/Vector.h"
#include "world/objects/TransformValue.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vur::ziz {
struct GameObject;
}
namespace Engine::Resource {
struct GraphicObject;
}

namespace Engine::World::Components {

struct Modifier;

inline constexpr std::uint32_t TrailKind = 9;
inline constexpr std::uint32_t TrailSlots = 8;
inline constexpr std::int32_t TrailLastMode = 6;

struct TrailBone {
    std::int32_t boneIndex = 0;
    float width = 0.0f;
};

struct TrailEdge {
    Math::Vec3 a;
    Math::Vec3 b;
};

struct TrailSample {
    Math::Vec3 position;
    Math::Vec3 axis;
};

using TrailRing = std::array<TrailEdge, TrailSlots>;

// Modes: the bone row that gives the ribbon's side (0 Z, 1 Y, 2 X), 3 the side found at draw time across
// the view, 4 to 6 the side across the bone's X, Y or Z row and the motion.
struct Trail {
    std::vector<TrailBone> bones;
    std::int32_t mode = 0;
    std::uint8_t smooth = 0;
    std::uint8_t ownSpace = 1;
    std::uint8_t centred = 0;
    std::uint8_t swappedTexture = 0;
    float segmentInterval = 0.0f;
    std::int32_t trailId = 0;
    Math::Vec3 pointOffset;
    vur::ziz::GameObject* owner = nullptr;
    // One use of the tree is held while the trail has it.
    Resource::GraphicObject* graphicObject = nullptr;
    std::vector<TrailRing> rings;      // one per bone
    std::vector<TrailSample> previous; // one per bone, from the last step
    std::uint32_t head = 0;            // the slot written next, the oldest
    double accumulator = 0.0;
    double segmentTimer = 0.0;
    double lastTime = 0.0;
    std::uint8_t valid = 0;

    Trail() = default;
    // A copy holds its own use of the graphic object.
    Trail(const Trail& other);
    Trail& operator=(const Trail&) = delete;
    // Gives the graphic object's use back; a request still aimed at the trail stores nothing any more.
    ~Trail();
};

// One draw item per bone: positions (edge A then edge B per point), texture coordinates (four per point),
// triangle indices, the graphic object, the style byte and the item's transform.
struct TrailGeometry {
    std::vector<float> positions;
    std::vector<float> textureCoordinates;
    std::vector<std::uint16_t> indices;
    Resource::GraphicObject* graphicObject = nullptr;
    std::uint8_t style = 0;
    TransformValue transform;
};

// What the draw knows of the camera: the view vector.
struct TrailView {
    Math::Vec3 view;
};

// Reads a kind-9 section; the graphic object's key goes to the caller, which requests it into the trail's
// graphicObject. On success the graphic object held before is released; the trail is unchanged on failure.
bool ReadTrailSection(Trail& trail, const std::uint8_t*& cursor, const std::uint8_t* end,
                      std::uint32_t& graphicKey);
// A copy of the template (or a default trail) for the owner, emptied, stored in the modifier.
Trail* CreateTrail(vur::ziz::GameObject* owner, Modifier* modifier, const Trail* templateTrail);
// Empties the rings and samples and clears head, timers and valid.
void ResetTrail(Trail& trail);
bool HasTrail(const vur::ziz::GameObject* object);
TrailEdge ComputeTrailEdge(const Trail& trail, const TrailSample& sample, const TrailEdge& previous,
                           float width);
// The per-step sampling of the object's trails.
void UpdateTrails(vur::ziz::GameObject* object, double stepSeconds, double stepEndTime, bool alternateMode);
// Appends one draw item per bone, from the last bone to the first.
void BuildTrailGeometry(const Trail& trail, const TrailView* view, std::vector<TrailGeometry>& out);
// The same into out from entry `used` on, refilling the entries already there (their lists keep their
// room); returns the number of entries in use.
std::size_t BuildTrailGeometryInto(const Trail& trail, const TrailView* view, std::vector<TrailGeometry>& out,
                                   std::size_t used);
// One smoothing pass over a circular array of 32 edge pairs at the step.
void SmoothTrailPass(TrailEdge* entries, std::uint32_t step);
// Switches the object's trails of the id (-1: all) on or off; a trail that changes state is reset.
void SetTrailEnabled(vur::ziz::GameObject* object, std::int32_t trailId, bool enabled);
// Sets both style bytes (centred, swapped texture axes) of the object's trails of the id (-1: all).
void SetTrailStyle(vur::ziz::GameObject* object, std::int32_t trailId, std::uint8_t value);
// Gives the object's first id-0 trail the graphic object of the source's first id-0 trail, taking a use
// of the new one and giving back the old; nothing when either has no such trail.
void CopyTrailGraphic(vur::ziz::GameObject* object, const vur::ziz::GameObject* source);

} // namespace Engine::World::Components
