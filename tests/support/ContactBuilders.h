// Objects for the collision step's tests, on the world builder: static colliders (collision parts, in the
// broad phase) and dynamic bodies (one collider sphere, a dynamics record, standing where they stood at
// the end of the previous step).
//
//   WorldBuilder world;
//   GameObject& floor = StaticCollider(world, MeshBuilder().Quad({-5, -5, 0}, {5, 5, 0}, 4).Grid(2,
//   2).Build()); GameObject& ball = DynamicBody(world, {0, 0, 0.45f}, 0.5f);
//   Engine::Collision::RunCollisionStep(world.World());
#pragma once

#include "collision/contacts/Contact.h"
#include "collision/shapes/CollisionSet.h"
#include "support/WorldBuilder.h"

#include <initializer_list>

namespace Karnwick::Testing {

using Engine::Collision::CollisionPart;
using Engine::Collision::Vec3;

// The state value of an object that takes part in the collision step: enabled, active, keeps the list
// of its broad-phase neighbours (entering the world lists it).
inline constexpr std::uint32_t CollidingState = 0x2 | 0x20 | 0x40000;

// A listed, enabled object at the position with the part, a box volume around the part's vertices or
// parameters, entered into the world and its broad phase.
vur::ziz::GameObject& StaticCollider(WorldBuilder& world, CollisionPart& part, const Vec3& position = {});

// A dynamic body (flags 0x4, 0x200) with one active sphere entry of the radius at its origin, its
// dynamics active (0x80000000) and its previous transform where it stands; entered into the world but
// not yet into the broad phase (the step adds it).
vur::ziz::GameObject& DynamicBody(WorldBuilder& world, const Vec3& position, float radius);

// Places the object as if it had moved from `from` during the last step: the previous transform at
// from, the world transform where it stands.
void MovedFrom(vur::ziz::GameObject& object, const Vec3& from);

// A dynamic body that the swept-motion pass moves (dynamics flag 0x40000000): this step's motion is
// length along the unit direction.
vur::ziz::GameObject& SweptBody(WorldBuilder& world, const Vec3& position, float radius,
                                const Vec3& direction, float length);

// Sets the object's broad-phase neighbours directly, for passes that only read the list.
void Neighbours(vur::ziz::GameObject& object, std::initializer_list<vur::ziz::GameObject*> neighbours);

// Appends a contact record between a and b to the world's contact vector (without a kept value).
Engine::Collision::Contact& AddContact(vur::ziz::WorldContainer& world, vur::ziz::GameObject* a,
                                       vur::ziz::GameObject* b, std::uint32_t flags, const Vec3& normal,
                                       const Vec3& point = {}, Engine::Collision::SurfaceRecord* surface = nullptr);

// A square floor of 2 x 70 x 70 triangles from -half to half in x and y at height 0, closed by four walls
// of 2 x 5 x 5 triangles facing inwards: 10,000 triangles in 16 x 16 cells.
CollisionPart& WalledArena(float half);

} // namespace Karnwick::Testing
