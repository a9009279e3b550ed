// Swept motion of fast bodies: a body whose dynamics ask for it (flag 0x40000000) is not pushed out of
// what it touches but stopped at the first surface along this step's motion. Each of its collider
// spheres is swept from the segment's start to its end against the meshes of its neighbours; every
// touched triangle becomes a contact with its time of impact, and the earliest hit of the expected kind
// (floor when falling, wall when moving level, ceiling when rising) stays as the body's one new contact
// while the body moves to where it first touched. Runs right after the collision step; main thread only.
#pragma once

#include "collision/contacts/Contact.h"
#include "collision/shapes/CollisionSet.h"
#include "collision/shapes/ShapeSet.h"
#include "world/objects/TransformValue.h"

#include <cstdint>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::Collision {

// The segment starts this far behind the position along the motion, so that a body already touching a
// surface still meets it.
inline constexpr float SweepLeadIn = 0.075f;
// Every swept hit carries these besides its kind and feature code.
inline constexpr std::uint32_t SweptContactFlags = 0x400010;

// One sphere swept against one mesh, in the mesh's frame.
struct MeshSweep {
    CollisionPart* part = nullptr;
    const Shape* shape = nullptr;
    Vec3 direction; // unit, zero for a sweep of no length
    Vec3 queryMin;
    Vec3 queryMax;
    Vec3 start;
    Vec3 end;
    float radius = 0.0f;
    vur::ziz::GameObject* objectB = nullptr;
    vur::ziz::GameObject* objectA = nullptr;
    ShapeSet* shapeSet = nullptr;
    vur::ziz::WorldContainer* world = nullptr;

    // Tests triangle j of group g and commits a contact for a hit.
    static void VisitTriangle(MeshSweep& sweep, std::uint32_t group, std::uint32_t triangle);
};

// Appends one contact per triangle that A's sphere touches while it moves from the start to the end
// transform; worldToB carries world points into B's mesh frame.
void SweepSphereAgainstMesh(vur::ziz::WorldContainer& world, vur::ziz::GameObject& a, ShapeSet& set,
                            const Shape& shape, const World::TransformValue& start,
                            const World::TransformValue& end, const World::TransformValue& worldToB,
                            vur::ziz::GameObject& b, CollisionPart& part);
// Adds the contact with the keep flag while the vector has room; surfaces the set ignores mark it 0x2000.
void CommitSweptContact(vur::ziz::WorldContainer& world, vur::ziz::GameObject& a, vur::ziz::GameObject& b,
                        const ShapeSet& set, ContactCandidate& candidate);

// The swept-motion pass over the world's moving collision objects.
void SweepFastBodies(vur::ziz::WorldContainer& world);
// Keeps the earliest hit of the expected kind among the contacts from slot start and moves the object to
// it; nothing when no hit qualifies or the earliest one is at time 0.
void ApplyEarliestSweepHit(vur::ziz::WorldContainer& world, vur::ziz::GameObject& object, const Shape& entry,
                           std::size_t start, const World::TransformValue& startTransform,
                           const World::TransformValue& endTransform);

} // namespace Engine::Collision
