// One substep of motion for a run of consecutive particles of an instance, four at a time where the
// processor has 128-bit vectors, with the same bits as StepMotion on one particle after the other.
#pragma once

#include "core/math/Vector.h"
#include "fx/particles/Particle.h"
#include "fx/particles/StepOperations.h"

#include <cstdint>

namespace Engine::FX::Particles {

// The largest run StepMotionRun takes.
inline constexpr std::uint32_t MotionRunLength = 64;

// StepMotion, one substep, on records[0 .. n) (n at most MotionRunLength) in index order: record k has the
// variation byte (firstIndex + k) x 37 and the flutter sine sines[k] when flutters[k]. The force's z is
// handed on from particle to particle as StepMotion hands it on, so the flutter chain is worked out first, in
// order; the rest of each particle's step touches only the particle and runs four particles at a time. A
// particle that the floor or the ceiling kills, and every particle when the spin drag is on, takes StepMotion
// itself.
void StepMotionRun(Particle* records, std::uint32_t firstIndex, std::uint32_t n, const MotionContext& context,
                   const float* sines, const bool* flutters, Math::Vec3& force);

} // namespace Engine::FX::Particles
