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

// The game's per-step random seed and the copy that text and render code read: every game tick that
// reaches the world step advances the seed (seed x 214013 + 2531011) and copies it.
struct GameRandom {
    std::uint32_t seed = 1;
    std::uint32_t copy = 1;
};
GameRandom& CurrentGameRandom();

// The simulation's random state (the game's seed), apart from the threads' states: the renderer start
// sets it to 1 and every frame's render-time draws start from a copy of it, so they repeat until the game
// tick advances it.
std::uint32_t& SimulationRandomState();

} // namespace Engine::Core
