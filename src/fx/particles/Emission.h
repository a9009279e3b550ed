// Before an emitter instance emits in a step: how many particles are due (rate, explicit count, budget,
// free room), where along the emitter's movement since its last emission they start, and the frame its
// own transform gives it.
#pragma once

#include "core/math/Transform.h"
#include "core/math/Vector.h"

#include <cstdint>

namespace Engine::FX::Particles {

// The count's state of one instance.
struct EmissionState {
    float accumulator = 0.0f; // seconds not yet turned into particles
    std::uint32_t budget = 0; // compared as signed
};

// The path's state of one instance.
struct PathState {
    std::uint8_t hasPrevious = 0;
    Math::Vec3 previous;
};

// Particle i (1-based) of an emission starts at start + i * step, so the last lands on the emitter point.
struct PathResult {
    Math::Vec3 start;
    Math::Vec3 step;
    Math::Vec3 velocity; // the emitter's velocity times the definition's scale
    bool interpolate = false;
};

// Rows 0 to 2 and the translation, each three floats.
struct EmitterRows {
    float m[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
};

// An emitter's own transform placed under its parent; absent means the emission uses the emitting
// object's own world transform.
struct ComposedTransform {
    EmitterRows rows;
    bool present = false;
};

// The first game's flags and scale of an instance's own transform.
struct EmitterTransformFlags {
    std::uint8_t hasTranslation = 1;
    std::uint8_t hasRotation = 1;
    Math::Vec3 scale;
    std::uint8_t hasScale = 0;
};

// The particles due now: rate x accumulated time (the remainder kept), or the explicit count when it is
// not 0; then no more than the free room of the range and, for budget-limited rate emission, the budget
// (which shrinks by what is emitted).
std::uint32_t ComputeEmissionCount(EmissionState& state, float dt, float rate, std::uint32_t explicitCount,
                                   std::uint32_t capacity, std::uint32_t liveCount, bool budgetLimited);
// The start and step of this emission's particles between the previous emitter point and this one (when
// interpolating), and the emitter's velocity (when asked); zeroPoint takes the emitter point as (0, 0, 0).
PathResult ComputeEmissionPath(PathState& state, const Math::Vec3& point, std::uint32_t count, bool zeroPoint,
                               bool computeVelocity, float velocityScale, bool interpolate);
// The second and third games: the local rows under the parent (the parent's scale carried over). The
// scale byte is cleared when the parent has no scale.
ComposedTransform ComposeEmitterTransform(const EmitterRows& local, std::uint8_t& scaleByte,
                                          const Math::Transform::Value& parent,
                                          const Math::Transform::Flags& parentFlags);
// The first game: the local rows (scaled by the local scale when flagged) under the parent, the scale
// separated again; absent when the product has no scale, no input rotates and nothing moves.
ComposedTransform ComposeEmitterTransformFirstGame(const EmitterRows& local,
                                                   const EmitterTransformFlags& localFlags,
                                                   const Math::Transform::Value& parent,
                                                   const Math::Transform::Flags& parentFlags);

} // namespace Engine::FX::Particles
