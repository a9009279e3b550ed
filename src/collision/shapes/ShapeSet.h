// An object's shape set (flags 0x200 or 0x400): the small table of collider shapes (the spheres it
// collides with, and boxes and spheres that the AI natives use for touch and attack tests), with a slot
// table that scripts remap and alternative entries they substitute. The loaded part (the slot table and
// the default entries) is shared by the objects spawned from one template and counts their uses; each
// object has its own set (world/spatial/CollisionRecords.h copies and releases both).
#pragma once

#include "core/math/Vector.h"
#include "world/objects/TransformValue.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Engine::Collision {

using Math::Vec3;

namespace ShapeKind {
inline constexpr std::uint8_t Box = 1;
inline constexpr std::uint8_t Sphere = 2;
} // namespace ShapeKind

namespace ShapeFlags {
inline constexpr std::uint8_t Active = 0x01;
inline constexpr std::uint8_t Usable = 0x04;      // the AI natives and the overlap tests may use it
inline constexpr std::uint8_t IgnoreScale = 0x08; // the object's scale does not apply
} // namespace ShapeFlags

// One entry. A box keeps its maximum corner first and its minimum corner second; a sphere its centre
// first and its radius as the first component of the second value; all in the object's frame.
struct Shape {
    std::uint8_t flags = 0;
    std::uint8_t kind = 0;
    Vec3 first;
    Vec3 second;
    std::uint8_t parameterCount = 0;
    std::uint16_t scriptValue = 0; // read and set by scripts only

    const Vec3& BoxMax() const { return first; }
    const Vec3& BoxMin() const { return second; }
    const Vec3& Centre() const { return first; }
    float Radius() const { return second.x; }
};

// The loaded part: the shape count, the use count of the sets that refer to it, the slot table (slot j
// names the entry index in byte j) and the default entries.
struct ShapeSetResource {
    std::uint8_t shapeCount = 0;
    std::uint16_t useCount = 0;
    std::uint8_t slots[16] = {};
    std::uint32_t value = 0;
    std::vector<Shape> entries;
};

struct ShapeSet {
    ShapeSetResource* resource = nullptr;
    // 1 once the set took its use of the resource (its object was prepared, or it was copied); only
    // that use is given back.
    std::uint8_t holdsResource = 0;
    std::uint8_t entryCount = 0;
    std::uint8_t entryCountCopy = 0;
    std::uint8_t thirdByte = 0;
    // Per entry index: the entry's position within its array.
    std::vector<std::uint32_t> entryIndices;
    std::vector<Shape> alternatives;
    std::uint32_t usedSlotMask = 0xFFFF; // bit j: slot j is in use
    std::uint32_t alternativeMask = 0;   // bit i: entry index i reads the alternatives
    // The collision step's fields: the weight compared when one body would push another, the surface
    // classes the object ignores, its per-step marks (cleared when its contacts are built) and its world
    // transform at the end of the previous step.
    std::uint8_t weightClass = 0;
    std::uint16_t surfaceMask = 0;
    std::uint8_t revertedMark = 0; // put back because its contacts stayed unsolved
    std::uint8_t passMark = 0;
    std::uint8_t pushedMark = 0;            // queued because another body pushes it
    std::uint8_t keepPreviousTransform = 0; // third game: the step leaves previousTransform alone
    std::uint8_t wallMark = 0;
    std::uint8_t restLock = 0;     // rests on a floor: put back exactly at the end of the step
    std::uint8_t nudgeEnabled = 0; // nudged 0.005 towards its wall contacts at the end of the step
    World::TransformValue previousTransform;
    // Six switches scripts turn on and off through the masks 0x2, 0x4, 0x100, 0x2000, 0x4000 and 0x8000
    // (AI::ApplyFlagMasks); the fourth lets a script copy another object's transform into
    // previousTransform.
    std::uint8_t switches[6] = {};

    // The entry of an entry index: from the alternatives when the index's alternative bit is set (never
    // for indices 16 to 31), else from the defaults, at the position the index table gives. An index
    // beyond the entry count or the table, or a position beyond its array, gives null.
    static const Shape* EntryAt(const ShapeSet* set, std::uint32_t index);
    // The entry of an entry index when it reads the set's own alternatives (the only entries a set may
    // change), else null.
    static Shape* OwnEntryAt(ShapeSet* set, std::uint32_t index);
};

// The global owning lists; erasing an entry frees the record.
namespace ShapeSets {
std::vector<std::unique_ptr<ShapeSet>>& All();
}
namespace ShapeSetResources {
std::vector<std::unique_ptr<ShapeSetResource>>& All();
}

} // namespace Engine::Collision
