// The dynamics pass: every object with a dynamics record (flag 0x4) moves by itself once per fixed step,
// parents before their attached children, with forces, drag, speed limits, a stop point, an optional path,
// an optional turn along its motion and an optional rolling rotation about a pivot.
//
// The step time of one object is the clock's step seconds, divided by the game time scale for objects
// that move in unscaled time; it is handed down the step rather than written into the clock.
#pragma once

#include "core/math/Vector.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/GameObject.h"

#include <optional>

namespace Engine::World::Dynamics {

// Steps every listed dynamic object of the world once, parents first, and inverts the world's parity.
void RunPass(vur::ziz::WorldContainer& world);
// One object's step with the clock's step time.
void StepObject(vur::ziz::GameObject& object);
void StepObject(vur::ziz::GameObject& object, State& state, float stepSeconds);

// Linear motion.
void IntegrateMomentum(vur::ziz::GameObject& object, State& state, std::uint32_t flags, float dt);
void ApplyAxisDrag(vur::ziz::GameObject& object, State& state, const Math::Vec3& force, float dt);
void ClampSpeed(State& state);
void IntegratePosition(vur::ziz::GameObject& object, State& state, std::uint32_t flags,
                       const Math::Vec3* startVelocity, float dt);

// Paths.
void ApplyPathConstraint(vur::ziz::GameObject& object, State& state);
void SnapToSegment(vur::ziz::GameObject& object, PathConstraint& path);
struct CornerPoint {
    Math::Vec3 position;
    std::optional<Math::Vec3> tangent;
};
CornerPoint SnapToCornerCurve(const Math::Vec3& point, const Math::Vec3& a, const Math::Vec3& b,
                              const Math::Vec3& c, float distance, bool withTangent = true);

// The turn along the motion; rates by flags 0x400/0x800.
float TurnRate(std::uint32_t flags);
void OrientAlongMotion(vur::ziz::GameObject& object, State& state, std::uint32_t flags, float dt);

// Rolling and settling.
void Roll(vur::ziz::GameObject& object, State& state, float dt);
Math::Transform::Value RollAxesInObjectFrame(const vur::ziz::GameObject& object,
                                             const RotationState& rotation);
bool TrySettle(vur::ziz::GameObject& object, State& state, float dt);

} // namespace Engine::World::Dynamics
