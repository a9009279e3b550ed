// The per-step pass contexts that the world step builds fresh in every step: each pass gets the list of
// loaded worlds (their shared owners) and the set of their tokens, so that a world is added once.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace vur::ziz {
struct WorldContainer;
}

namespace Engine::Core {

struct WorldPassList {
    std::vector<std::shared_ptr<vur::ziz::WorldContainer>> worlds;
    std::unordered_set<std::uint32_t> tokens;

    // False when the token is already in the list.
    bool Add(std::uint32_t token, const std::shared_ptr<vur::ziz::WorldContainer>& owner) {
        if (!tokens.insert(token).second)
            return false;
        worlds.push_back(owner);
        return true;
    }
};

struct RenderManagerPass {
    float frameDelta = 0.0f;
    float renderWidth = 0.0f;
    float renderHeight = 0.0f;
    WorldPassList worlds;
};

struct WaterPass {
    double stepSeconds = 0.0;
    bool done = false;
    WorldPassList worlds;
};

struct WindPass {
    double stepSeconds = 0.0;
    double gameSeconds = 0.0;
    bool done = false;
    WorldPassList worlds;
};

struct ObjectPass {
    WorldPassList worlds;
    bool ran = false; // set by the first run, so that the pass runs once
};

struct EffectsPass {
    double realStepSeconds = 0.0;
    float frameDelta = 0.0f;
    double gameSeconds = 0.0; // unfrozen game seconds
    WorldPassList worlds;
};

} // namespace Engine::Core
