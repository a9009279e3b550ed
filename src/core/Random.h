// The program's random function: a per-thread linear congruential state.
#pragma once

#include <cstdint>

namespace Engine::Core {

inline constexpr std::uint32_t RandomMultiplier = 214013;
inline constexpr std::uint32_t RandomIncrement = 2531011;
// Start-up advances the main thread's state this many times from 1.
inline constexpr int StartupRandomSteps = 18175;

constexpr std::uint32_t AdvanceRandom(std::uint32_t x) {
    return x * RandomMultiplier + RandomIncrement;
}

// This thread's state (starts at 1 on every thread).
std::uint32_t& RandomState();
// Advances this thread's state; returns (x >> 16) & 0x7FFF, 0 to 32767.
int Random();
// Seeds this thread's state as start-up does: 18175 steps from 1.
void SeedRandomForStartup();

// The simulation's random state, apart from the threads' states: the renderer start sets it to 1 and
// every frame's render-time draws start from a copy of it, so they repeat until the simulation advances it.
std::uint32_t& SimulationRandomState();

} // namespace Engine::Core
