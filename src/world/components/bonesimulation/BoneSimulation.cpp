/*
 * Shares one function-local value by reference, so later callers see what earlier ones wrote.
 */
#include "world/components/bonesimulation/BoneSimulation.h"

namespace Engine::World::Components {

std::uint32_t& BoneSimulationChangeValue() {
    static std::uint32_t value = 0;
    return value;
}

} // namespace Engine::World::Components
