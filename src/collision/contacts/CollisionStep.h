// The collision step of a world, once per fixed step after the object dynamics: the movement boxes of
// the moving objects, the broad phase, the contacts of every moving object against its neighbours, the
// solving passes that push objects out of what they touch, and every object's transform kept as the
// previous transform of the next step. Main thread only, inside the world step; nothing allocates per
// step beyond the contact vector's one-time growth and the copy of the re-solve list in each pass.
#pragma once

#include "core/math/Vector.h"
#include "world/containers/WorldContainer.h"

#include <cstdint>

namespace Engine::Collision {

struct ShapeSet;

void RunCollisionStep(vur::ziz::WorldContainer& world);
// Clears and rebuilds the contact vector.
void BuildContacts(vur::ziz::WorldContainer& world);
// The contacts of one object against all its neighbours, and against one.
void CollideWithNeighbours(vur::ziz::WorldContainer& world, vur::ziz::GameObject& object, ShapeSet& set,
                           std::uint64_t start, bool pass);
void CollideObjectPair(vur::ziz::WorldContainer& world, vur::ziz::GameObject& object, ShapeSet& set,
                       vur::ziz::GameObject& other, std::uint64_t start, bool pass);
// A slot that uses the entry index has its used bit set: the entries the step collides with.
bool EntryInUse(const ShapeSet& set, std::uint32_t index);
// Moves the mirrored transform and the animation state's transforms along with the object.
void ShiftSecondaryTransforms(vur::ziz::GameObject& object, const Math::Vec3& d);
// Copies each listed object's world transform into its shape set's previous transform.
void StorePreviousTransforms(const vur::ziz::ObjectList& list, std::uint32_t mask);

// The solving passes (reduction, pushes, re-solves, nudges, rests and reverts).
void SolveContacts(vur::ziz::WorldContainer& world);
void ApplyContactPushes(vur::ziz::WorldContainer& world, std::size_t start, bool pass, bool last);
void ReduceContacts(vur::ziz::WorldContainer& world, std::size_t start, bool pass);
bool MirrorContactToBody(vur::ziz::WorldContainer& world, std::size_t slot, std::size_t start, bool pass);
void RevertUnsolvedObjects(vur::ziz::WorldContainer& world);

} // namespace Engine::Collision
