// The per-step pass contexts that the world step builds fresh in every step: each pass gets the list of
// loaded worlds (their shared owners) and the set of their tokens, so that a world is added once. The
// world step makes them on its scratch arena, so that a step allocates nothing once the scratch pool
// holds its blocks; made without a resource they use the default one.
#pragma once

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <unordered_set>
#include <vector>

namespace vur::ziz {
struct WorldContainer;
}

namespace Engine::Core {

struct WorldPassList {
    explicit WorldPassList(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
        : worlds(memory), tokens(memory) {}

    std::pmr::vector<std::shared_ptr<vur::ziz::WorldContainer>> worlds;
    std::pmr::unordered_set<std::uint32_t> tokens;

    // False when the token is already in the list.
    bool Add(std::uint32_t token, const std::shared_ptr<vur::ziz::WorldContainer>& owner) {
        if (!tokens.insert(token).second)
            return false;
        worlds.push_back(owner);
        return true;
    }
};

struct RenderManagerPass {
    explicit RenderManagerPass(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
        : worlds(memory) {}

    // The step's length in seconds.
    float frameDelta = 0.0f;
    // 0, 0, width, height of the video settings.
    float viewRect[4] = {};
    // Set by the node stage on its first run, so that a second run of the same step does nothing.
    bool done = false;
    WorldPassList worlds;
};

struct WaterPass {
    explicit WaterPass(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
        : worlds(memory) {}

    double stepSeconds = 0.0;
    bool done = false;
    WorldPassList worlds;
};

struct WindPass {
    explicit WindPass(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
        : worlds(memory) {}

    double stepSeconds = 0.0;
    double gameSeconds = 0.0;
    bool done = false;
    WorldPassList worlds;
};

struct ObjectPass {
    explicit ObjectPass(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
        : worlds(memory) {}

    WorldPassList worlds;
    bool ran = false; // set by the first run, so that the pass runs once
};

struct EffectsPass {
    explicit EffectsPass(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
        : worlds(memory) {}

    double stepSeconds = 0.0; // the step's duration: its microseconds / 1e6
    float frameDelta = 0.0f;  // the game's step time in seconds
    double gameSeconds = 0.0; // unfrozen game seconds
    WorldPassList worlds;
    std::uint8_t done = 0; // set by the pass's first run, so that the record runs once
};

} // namespace Engine::Core
