// Emission on demand: TriggerEmission adds an emitter instance to a particle-system object at a point,
// oriented by given axes or by the object, and returns its id (for EmitterList::RemoveById). A periodic
// trigger (an object's kind-44 modifier) fires it once per period, period and offset varied by noise over
// game time. Main thread only.
#pragma once

#include "core/math/Vector.h"

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}
namespace Engine::World::Components {
struct ParticleSourceController;
}

namespace Engine::FX::Particles {

// {minimum, maximum, noise}.
struct NoiseRangeValue {
    float minimum = 0.0f;
    float maximum = 0.0f;
    std::uint8_t noise = 0;
};

// The new instance's id, or -1 when the object is not a live particle-system object with a live runtime,
// the source is dead, the axes are half given or the runtime is full (its capacity grows in steps of 2 up
// to 33). Axes: none (or x exactly zero with y and z absent) orient the instance like the object.
std::int32_t TriggerEmission(vur::ziz::GameObject* object, const float* position, const Math::Vec3* axisX,
                             const Math::Vec3* axisY, const Math::Vec3* axisZ, vur::ziz::GameObject* source,
                             float value);
// The minimum, or a point between minimum and maximum given by gradient noise over time.
float NoiseRange(const NoiseRangeValue& range, double time);
// Once per step: fires the trigger's particle system at the owner once per period. The kind-44 record's
// pairs are the offset and period ranges, its running values the current offset and period.
void UpdatePeriodicTrigger(World::Components::ParticleSourceController& trigger, vur::ziz::GameObject* owner,
                           float dt, double gameTime);

} // namespace Engine::FX::Particles
