// Contact generation: one collider sphere of object A against the collision parts of a neighbour B.
// The sphere is placed in B's frame, tested against each enabled part (box, sphere, cylinder, or the
// triangles of a mesh through its grid of cells), and each touch becomes a contact: classified as floor,
// wall or ceiling, given the push that separates A from B, anchored when it is a floor, and appended to
// the world's contact vector with near-duplicate walls merged. Main thread only, inside the world step.
#pragma once

#include "collision/contacts/Contact.h"
#include "collision/shapes/CollisionSet.h"
#include "collision/shapes/ShapeSet.h"

#include <cstdint>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::Collision {

// One collider sphere placed for one step, in world space.
struct MovingSphere {
    Vec3 current;
    Vec3 previous;
    float radius = 0.0f; // scaled
    float unscaledRadius = 0.0f;
    float scaleFactor = 1.0f;
    std::uint8_t scaled = 0;
};

// False unless the shape is an active sphere with its four parameters; otherwise its centre now (A's
// world transform) and at the end of the previous step (the set's previous transform).
bool MakeMovingSphere(const vur::ziz::GameObject& a, const ShapeSet& set, const Shape& shape,
                      MovingSphere& out);

// The work of one pair (A's sphere against B's parts).
struct NarrowPhaseContext {
    vur::ziz::WorldContainer* world = nullptr;
    vur::ziz::GameObject* objectA = nullptr;
    ShapeSet* shapeSet = nullptr;
    const Shape* shape = nullptr;
    vur::ziz::GameObject* objectB = nullptr;
    CollisionPart* part = nullptr;
    const MeshGroup* group = nullptr;
    const MeshTriangle* triangle = nullptr;
    // B's inverse rigid placement: its rotation rows (identity when B has neither rotation nor scale),
    // the reciprocal axis scales (1 without the scale flag), the translation taken back, B's flags.
    Vec3 rows[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vec3 reciprocalScales{1, 1, 1};
    Vec3 translation;
    Math::Transform::Flags flagsB;
    // The sphere in B's frame.
    Vec3 current;
    Vec3 previous;
    Vec3 midpoint;
    float sweepRadius = 0.0f;
    float radius = 0.0f;
    Vec3 motion;
    Vec3 unitMotion;
    Vec3 worldCentre; // the current centre in world space, for the anchors
    // A's motion of this step in B's frame, and the direction that counts as up.
    Vec3 motionA;
    Vec3 negatedReference;
    const Vec3* reference = nullptr;
    float floorThreshold = 0.5f;
    std::uint64_t startSlot = 0;
    std::uint8_t passFlag = 0;
    std::uint8_t sweptMode = 0;
    // The group index of the current group.
    std::uint32_t groupIndex = 0;

    // Stores B's inverse placement.
    void SetOther(vur::ziz::GameObject& b);
    void SetSphere(const MovingSphere& sphere);
    void PrepareMotion();
    int CollidePart();
    int CollideSpherePart();
    int CollideBoxPart();
    int CollideCylinderPart();
    void VisitTriangle(const MeshTriangle& triangle, Vec3& faceNormal, std::uint32_t groupIndex,
                       std::uint32_t triangleIndex, const Vec3& queryMin, const Vec3& queryMax, bool swept);
    int CollideTriangle(const MeshTriangle& triangle, const Vec3& faceNormal, std::uint32_t triangleIndex,
                        std::uint32_t groupIndex, bool swept);
    bool ResolveContact(const Vec3& point, const Vec3& normal, ContactCandidate& candidate,
                        std::int32_t triangleIndex, const Vec3* triangleNormal, const ShapeDescriptor& shape,
                        bool near);
    void CommitContact(ContactCandidate& candidate);

    // A world direction in B's frame: by the rows, with the reciprocal scales when asked and B is scaled.
    Vec3 ToLocalDirection(const Vec3& v, bool withScales) const;
    // A direction of B's frame in world space by its rows (no scale).
    Vec3 ToWorldDirection(const Vec3& v) const;
    // B stands upright (its third rotation row's z within 0.001 of 1).
    bool OtherUpright() const;

private:
    void CollideMesh();
};

// The last motion a context computed; a context whose dynamics leave the motion open reuses it.
Vec3& MotionCache();

// Queues the object for a re-solve pass (at most 50, no duplicates); true when appended. With mark the
// object's shape set gets its pushedMark.
bool AddToResolveList(vur::ziz::WorldContainer& world, vur::ziz::GameObject* object, bool mark);

} // namespace Engine::Collision
