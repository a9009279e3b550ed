// The pendulum solver shared by the pendulum attachment (kind 22), the bone pendulums (kind 33) and the
// swing sets (kind 34): a point mass on a rod of fixed length hanging from an anchor frame, pushed by
// gravity, an outside force and the anchor's own motion, held by the rod and by limit planes. Each step
// moves the driven transform to the mass and turns one of its axes along the rod.
#pragma once

#include "core/math/Vector.h"
#include "world/objects/TransformValue.h"

#include <cstdint>
#include <vector>

namespace Engine::World::Components {

// Four planes through the anchor, in the anchor's frame (not necessarily unit length). The rod must stay
// on the positive side of A and B; C and D are inner planes near A and B beyond which the velocity along
// A (or B) is scaled down.
struct TransformConstraintLimit {
    Math::Vec3 a;
    Math::Vec3 b;
    Math::Vec3 c;
    Math::Vec3 d;
};

struct TransformConstraint {
    float inertia = 1.0f;
    float stepScale = 1.0f;
    // Applied by the calling kind to the wind before it hands the force in; the solver does not read it.
    float windFactor = 2.0f;
    Math::Vec3 gravity{0.0f, 0.0f, -10.0f};
    // 1: gravity is given in the anchor's frame.
    std::int32_t gravityInAnchorFrame = 0;
    std::vector<TransformConstraintLimit> limits;
    float rodLength = 0.0f;
    Math::Vec3 previousAnchorPosition;
    // Position and velocity of the mass in the anchor's frame.
    Math::Vec3 offset;
    Math::Vec3 velocity;
    // Row of the result aimed along the rod: 0 X, 1 Y, 2 Z.
    std::int32_t aimAxis = 2;
    // 1: the aim axis points from the anchor to the mass.
    std::uint8_t aimAway = 0;
};

// One step. The target is read and replaced; base gives the rotation the aiming starts from (it may be
// the target itself); anchor is the anchor's current world transform; force is a world-space force
// already scaled by the caller. A zero or non-finite step changes nothing, and a step whose result is not
// finite is dropped whole: either the state and the target are both written or neither is.
void SolveTransformConstraint(TransformConstraint& state, TransformValue& target, const TransformValue& base,
                              const TransformValue& anchor, const Math::Vec3& force, float dt,
                              bool rewinding);

// Captures the rest state: the rod from the local transform's translation, zero velocity, the anchor's
// position, and the aim axis and direction from where the anchor lies seen from the driven transform.
// Returns the new aim-away flag.
bool InitTransformConstraint(TransformConstraint& state, const TransformValue& world,
                             const TransformValue& local, const TransformValue& anchor);

} // namespace Engine::World::Components
