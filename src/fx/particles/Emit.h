// Putting particles into emitter instances: by the definition's rate or an explicit count into one
// instance or all of a runtime's, the sub-emitters that a particle's phase end or death fires, and the
// services of effects that own a particle system (a burst from a source mesh, re-anchoring particles to
// it, and the set-up of a definition for such use). Counting, paths, slots and each particle's initial
// state are fx/particles/Emission.h, ParticlePool.h and Spawn.h. Main thread only.
#pragma once

#include "fx/particles/Runtime.h"
#include "fx/particles/Spawn.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vur::ziz {
struct GameObject;
}
namespace Engine::World {
struct TransformValue;
}

namespace Engine::FX::Particles {

struct Definition;

inline constexpr int PhaseEventLifeEnd = 0;
inline constexpr int PhaseEventDeath = 1;

// The mesh of an object's visual (type 1, or the first level of a type-8 set), or null.
const Resource::MeshRecord* MeshOfObject(const vur::ziz::GameObject* object);
// The positions emission reads from a mesh: its own, when they hold three floats per vertex.
std::span<const float> EmissionPositions(const Resource::MeshRecord* mesh);
// The positions emission reads from a source object's mesh that follows its skin: its skinned and waved
// positions (Animation::Skinning::DeformedPositions, kept in storage) when they hold three floats a vertex
// of the mesh, else the mesh's own.
std::span<const float> SkinnedEmissionPositions(const vur::ziz::GameObject* source, const Resource::MeshRecord* mesh,
                                                std::vector<float>& storage);
// Emission from the object that a definition's source handle names (its mesh and positions).
EmissionContext SourceContext(const Definition& definition);

// Spawns the particles due in the instance (rate, or the explicit count when not 0); the number spawned.
std::uint32_t EmitInto(vur::ziz::GameObject* object, Runtime& runtime, Instance& instance,
                       Definition& definition, const EmissionContext& context, float dt, std::uint32_t count);
// EmitInto every live instance by rate (nothing when the effective rate is 0); the number spawned.
std::uint32_t EmitAll(vur::ziz::GameObject* object, const std::shared_ptr<Runtime>& runtime,
                      Definition& definition, const EmissionContext& context, float dt);
// A particle left its life phase (PhaseEventLifeEnd) or died (PhaseEventDeath) at the position.
void OnPhaseEvent(int event, const Math::Vec3& position, vur::ziz::GameObject* emitter,
                  const Definition& definition, float time);
// Moves the target system's first instance to the position and (unless moveOnly) emits count particles,
// or its rate's, into every instance. A target without a live runtime does nothing.
void FireSubEmitter(vur::ziz::GameObject* target, std::uint32_t count, const Math::Vec3& position, float time,
                    bool moveOnly);
// An owning effect's burst: the object's system placed at the transform emits from the source object's
// mesh, with the extent as the shape's extent A; particles stick to the target's bone when given.
void EmitOwnedBurst(vur::ziz::GameObject* object, vur::ziz::GameObject* source,
                    const World::TransformValue& transform, float extent, float dt,
                    const World::TransformValue* target, std::uint8_t targetByte, bool keepVelocity);
// Re-anchors every live particle to where its bone or mesh triangle is now (velocity cleared, or the
// normal offset reversed), and recomputes a spiral field's state from the current positions.
void RebindParticles(Definition& definition, const std::shared_ptr<Runtime>& runtime, bool skinned);
// Sets a definition up for an owning effect (mode set: with the preset speeds and gravity; mode clear:
// the base height from the owner's topmost linked group).
void ConfigureOwnedSystem(vur::ziz::GameObject* particleObject, vur::ziz::GameObject* owner, bool mode,
                          bool preset, bool clear);

} // namespace Engine::FX::Particles
