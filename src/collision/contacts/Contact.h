// The contacts of a world's step: one record per touching pair of a collider sphere of object A and a
// collision part (or mesh triangle) of object B, kept by value in the world's contact vector of at most
// 1000 records, beside a kept-value table that outlives the step and the re-solve list of the solver.
//
// The record's head is its anchor: shared references that keep both objects alive while the record
// exists, and where on B's shape A stood, so that a later floor query can re-test the contact after
// both objects moved. The collision step rebuilds the vector every fixed step; everything else only
// asks questions of it. Main thread only.
#pragma once

#include "core/math/Vector.h"

#include <array>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::Collision {

using Math::Vec3;
struct SurfaceRecord;

// The contact flags.
namespace ContactFlags {
inline constexpr std::uint32_t FeatureMask = 0xF; // the triangle feature code
inline constexpr std::uint32_t EdgeMask = 0xE;    // an edge of the triangle
inline constexpr std::uint32_t AtVertex = 0x1;    // the face, or with an edge: at its end
inline constexpr std::uint32_t SweepOnly = 0x10;  // found only by the capsule sweep
inline constexpr std::uint32_t Overlap = 0x20;    // found by the static overlap
inline constexpr std::uint32_t Floor = 0x40;
inline constexpr std::uint32_t Wall = 0x80;
inline constexpr std::uint32_t SpherePart = 0x100;
inline constexpr std::uint32_t BoxPart = 0x200;
inline constexpr std::uint32_t CylinderPart = 0x400; // also forces the wall classification
inline constexpr std::uint32_t Ranked = 0x800;
inline constexpr std::uint32_t Superseded = 0x1000;
inline constexpr std::uint32_t Ignored = 0x2000;
inline constexpr std::uint32_t Nudged = 0x10000;
inline constexpr std::uint32_t GroupMask = 0xF0000;
inline constexpr std::uint32_t Unranked = 0x20000;
inline constexpr std::uint32_t Resting = 0x40000; // no push; re-tested through the anchor
inline constexpr std::uint32_t Ceiling = 0x100000;
inline constexpr std::uint32_t SweptHit = 0x400000;
inline constexpr std::uint32_t Disabled = 0x80000000;
// A contact with one of these matches only a query that carries the same bit.
inline constexpr std::uint32_t Blocking = 0x80063800;
// What a query can ask for.
inline constexpr std::uint32_t Selectable = 0x3ff9c7ff;
inline constexpr std::uint32_t FloorQuery = 64;
} // namespace ContactFlags

// The touched shape in B's frame, without B's scale: none, a triangle, a sphere or a box. The variant's
// index is the descriptor's tag (0 to 3).
struct NoShape {};
struct TriangleDescriptor {
    Vec3 v0, v1, v2;
};
struct SphereDescriptor {
    Vec3 centre;
    float radius = 0.0f;
};
struct BoxDescriptor {
    Vec3 min, max;
};
using ShapeDescriptor = std::variant<NoShape, TriangleDescriptor, SphereDescriptor, BoxDescriptor>;

struct ContactAnchor {
    std::shared_ptr<vur::ziz::GameObject> objectA;
    std::shared_ptr<vur::ziz::GameObject> objectB;
    Vec3 point;  // the support centre in A's frame (rotation and translation only)
    Vec3 normal; // the contact normal in B's frame (rotation only), not normalised
    ShapeDescriptor shape;
    Vec3 scaleA; // the axis scales at capture (1 without the scale flag)
    Vec3 scaleB;
    float supportDistance = 0.0f;
    float floorCosine = 0.0f;
    std::uint8_t valid = 0;

    // Takes shared references to the live objects, records the support centre and normal in their
    // frames with both scales, and keeps the re-test's result in valid.
    static void Capture(ContactAnchor& anchor, vur::ziz::GameObject* a, vur::ziz::GameObject* b,
                        const Vec3& supportCentre, float supportDistance, const Vec3& normal,
                        float floorCosine, const ShapeDescriptor& shape);
    // Whether A still stands on B's shape where it was captured; the support direction in world space
    // goes to supportNormal.
    static bool Retest(const ContactAnchor& anchor, const vur::ziz::GameObject* object, Vec3& supportNormal);
};

// A does not move away from B (B's velocity counts unless B is absent or A's parent) along the normal.
bool ApproachTest(const vur::ziz::GameObject* a, const vur::ziz::GameObject* b, const Vec3& normal);

struct Contact {
    ContactAnchor anchor;
    vur::ziz::GameObject* objectA = nullptr; // the object the push moves
    vur::ziz::GameObject* objectB = nullptr;
    Vec3 point;  // world
    Vec3 push;   // world displacement that separates A from B
    Vec3 normal; // world, unit, pointing away from B
    SurfaceRecord* surface = nullptr;
    std::uint32_t flags = 0;
    std::uint32_t hitValueA = 0; // triangle within its group (0xFFFFFFFF for primitive parts)
    std::uint32_t hitValueB = 0; // group
    float timeOfImpact = 0.0f;

    // Does the contact involve the object with the asked flags: any false asks for every selectable bit
    // of the query, true for at least one. A floor query (64) re-tests resting contacts live.
    static bool Matches(const Contact& contact, const vur::ziz::GameObject* object, std::uint32_t query,
                        bool any);
    static void Assign(Contact& target, const Contact& source) { target = source; }
};

// A contact before it enters the vector: all zero but hitValueA, which is 0xFFFFFFFF.
using ContactCandidate = Contact;
inline ContactCandidate NewCandidate(std::uint32_t flags) {
    ContactCandidate candidate;
    candidate.flags = flags;
    candidate.hitValueA = 0xFFFFFFFF;
    return candidate;
}

inline constexpr std::size_t MaxContacts = 1000;
inline constexpr std::size_t MaxResolveObjects = 50;

// Per slot of the contact vector: a kept time of impact and whether it is set. Zero when the world is
// made and never cleared, so a slot's value outlives the step that wrote it.
struct KeptContactValues {
    std::array<float, MaxContacts> values{};
    std::array<std::uint8_t, MaxContacts> flags{};
};

// A contact normal whose z is at least this is a floor, one below its negative a ceiling, any other a
// wall. 0.5 at every world session start; scripts change it.
extern float FloorThreshold;

// Appends unless the vector holds 1000: with keep the record's time of impact is kept at its slot;
// without, a kept value of the slot replaces it.
void PushContact(vur::ziz::WorldContainer& world, const Contact& contact, bool keep);
// Exchanges two records with their kept values and flags.
void SwapContacts(vur::ziz::WorldContainer& world, std::size_t i, std::size_t j);
// Empties the vector (releasing every record's references) and raises its capacity to exactly 1000.
void ClearContactVector(vur::ziz::WorldContainer& world);
// Removes every contact naming the object (as A or B): the last record, with its kept value and flag,
// takes its place. The object destruction calls it for objects with flag 0x100 or 0x200.
void RemoveObjectContacts(vur::ziz::WorldContainer& world, const vur::ziz::GameObject* object);

// The normal of one contact: by slot (query with bit 31, slot in the low 16 bits) unchanged, else of
// the first matching contact, negated when the object is its B. (0, 0, 0) when none.
void FindContactData(const vur::ziz::GameObject* object, const vur::ziz::WorldContainer* world,
                     std::uint32_t query, float* out);
// The object the given one stands on (its first floor contact), else the one it leans on (its last wall
// contact), else null.
vur::ziz::GameObject* FindSupportingObject(const vur::ziz::WorldContainer* world,
                                           const vur::ziz::GameObject* object);
// Without 0x10000 in the query: 1 when a contact matches. With it: 2 when the object was put back
// because its contacts stayed unsolved. 0 otherwise.
int ContactState(const vur::ziz::GameObject* object, const vur::ziz::WorldContainer* world,
                 std::uint32_t query);

// A script's contact argument: DefaultSurface names the world's default surface (the surface of its
// latest accepted cast hit), a negative value the contact at the slot of its low 16 bits (a handle),
// any other value a query that Contact::Matches takes with all-bits matching.
inline constexpr std::int32_t DefaultSurface = 0xFFFF;
inline bool IsContactHandle(std::int32_t argument) {
    return argument < 0;
}
// The contact a handle names, or null past the end of the vector.
const Contact* ContactAtHandle(const vur::ziz::WorldContainer& world, std::int32_t handle);
// The surface record a contact argument chooses for the object: the default surface, the handle's
// contact's, or that of the first matching contact that has one. Null when none.
const SurfaceRecord* SurfaceOfContact(const vur::ziz::GameObject* object, const vur::ziz::WorldContainer* world,
                                      std::int32_t argument);
// The first byte value of that record; 0 when there is none.
std::uint8_t SurfaceByteOfContact(const vur::ziz::GameObject* object, const vur::ziz::WorldContainer* world,
                                  std::int32_t argument);

} // namespace Engine::Collision
