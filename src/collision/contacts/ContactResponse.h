// The contact response of dynamic bodies: after the collision step and the swept-motion pass have moved
// the objects, the surviving contacts change the velocities. Bodies that take impulses (0x2000000) and
// meet at a wall contact exchange a frictionless, perfectly inelastic impulse along the horizontal
// normal; any other body loses the part of its velocity that points into the surface, keeps a share of
// its slide and may bounce; both are held to their speed limits. Only dynamics records change (stored
// velocities, angular vectors, the hit mark); positions stay. Main thread only.
#pragma once

#include "core/math/Vector.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/TransformValue.h"

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::Collision {

using Math::Vec3;

void ApplyContactResponse(vur::ziz::WorldContainer& world);
// Moves each object's most head-on contact (the most negative approach speed, by more than 0.001) to
// the first of its slots.
void OrderContactsByApproach(vur::ziz::WorldContainer& world);
// Either record may be null (a body at rest that takes no impulse).
void ResolveBodyImpulse(Vec3& outA, Vec3& outB, World::Dynamics::State* dA, World::Dynamics::State* dB,
                        const vur::ziz::GameObject& a, const vur::ziz::GameObject& b, const Vec3& normal,
                        const Vec3& point);
// The body's inverse inertia carried into world axes; flagged as a rotation only.
void WorldInverseInertia(const vur::ziz::GameObject& object, const World::Dynamics::RigidBody& body,
                         World::TransformValue& out);
// Straight up on flat ground, the surface's own normal on steep ground, a blend in between; down is unit.
void SurfaceResponseNormal(const World::Dynamics::State& d, const Vec3& normal, const Vec3& down, Vec3& out);
// The velocity after touching a surface with the normal.
void SlideVelocity(const World::Dynamics::State& d, const Vec3& normal, Vec3& out);
// Holds the stored velocity to the record's speed limits.
void ClampBodyVelocity(World::Dynamics::State& d);

} // namespace Engine::Collision
