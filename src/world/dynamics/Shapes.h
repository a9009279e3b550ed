// The moving edges of a rolling object's collision set: after the object settles on a face they are
// turned so that they keep their rest pose relative to the ground.
#pragma once

#include "collision/shapes/CollisionSet.h"
#include "core/math/Transform.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/GameObject.h"

namespace Engine::World::Dynamics {

// Turns the edges by the quarter or half turn about the pivot that brings the object's settled face
// back down; an upright object gets its rest edges back.
void RealignCollisionShapes(vur::ziz::GameObject& object, const RotationState& rotation);
// Every moving edge (kind 2) becomes its rest copy placed by the transform.
void TransformCollisionShapes(vur::ziz::GameObject& object, const Math::Transform::Value& transform,
                              const Math::Transform::Flags& flags);
void ResetCollisionShapes(Collision::CollisionSet& shapes);

} // namespace Engine::World::Dynamics
