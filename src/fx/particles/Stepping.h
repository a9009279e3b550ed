// Particle systems advance in fixed substeps of 0.016667 s whatever the
// caller's rate: StepSystem passes a frame straight on, or gathers a slowly
// changing system's frames into whole 1/30 s periods; StepFrame computes the
// wind-adjusted gravity and the substep length and walks the instances;
// StepInstance turns accumulated time into substeps and ends spent instances;
// StepParticles runs every particle through all its substeps (sprite frame,
// pushers, life, rotation, motion or the first game's force fields). Main
// thread only.
#pragma once

#include "core/math/Vector.h"
#include "fx/particles/Runtime.h"
#include "fx/particles/Spawn.h"

#include <cstdint>
#include <memory>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::FX::Particles {

struct Definition;

struct StepTimes {
    float frameTime = 0.0f;   // non-negative
    double stepSeconds = 0.0; // the world step's seconds
    float signedFrameTime = 0.0f;
};

// Whether the system is stepped every frame (else in whole 1/30 s periods).
bool StepsDirectly(const Definition& definition);
void StepSystem(vur::ziz::GameObject* object, const std::shared_ptr<Runtime>& runtime, Definition& definition,
                const EmissionContext& context, std::uint8_t level, const StepTimes& times);
void StepFrame(vur::ziz::GameObject* object, const std::shared_ptr<Runtime>& runtime, Definition& definition,
               const EmissionContext& context, std::uint8_t level, const StepTimes& times);
void StepInstance(Runtime& runtime, vur::ziz::GameObject* object, Definition& definition, Instance& instance,
                  bool isFirst, const EmissionContext& context, Math::Vec3& force, float substep,
                  const StepTimes& times);
void StepParticles(vur::ziz::GameObject* object, Definition& definition, Instance& instance, bool isFirst,
                   const EmissionContext& context, Math::Vec3& force, float substep, std::int32_t count,
                   float consumed, const StepTimes& times);

// The first game's force fields on one particle of the definition's object.
void SpiralField(Particle& particle, const Definition& definition, float dt);
void PullField(Particle& particle, const Definition& definition);
void LorenzField(Particle& particle, const Definition& definition, const vur::ziz::GameObject& object,
                 float signedFrameTime);

// A floor kill's sound: one eligible call in ten plays the definition's sound
// event at the particle.
void PlayParticleSound(const vur::ziz::GameObject* object, const Definition& definition,
                       const Math::Vec3& position);
std::uint32_t& ParticleSoundCounter();

} // namespace Engine::FX::Particles
