/*
 * Draws random numbers from a per-thread state and keeps the simulation's seed apart in one
 * process-wide record.
 */
#include "core/Random.h"

namespace Engine::Core {

std::uint32_t& RandomState() {
    thread_local std::uint32_t state = 1;
    return state;
}

int Random() {
    std::uint32_t& x = RandomState();
    x = AdvanceRandom(x);
    // From state 1 the first step gives 2745024, which returns 41.
    return static_cast<int>((x >> 16) & 0x7FFF);
}

GameRandom& CurrentGameRandom() {
    static GameRandom random;
    return random;
}

std::uint32_t& SimulationRandomState() {
    return CurrentGameRandom().seed;
}

void SeedRandomForStartup() {
    std::uint32_t x = 1;
    for (int i = 0; i < StartupRandomSteps; ++i)
        x = AdvanceRandom(x);
    RandomState() = x;
}

} // namespace Engine::Core
