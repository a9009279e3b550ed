// One world step's timing values, built by the world step on its stack and handed to the per-object pass
// and the keyed curves, and the activation group that carries them with the objects a pass activates.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World {

struct StepParameters {
    float delta = 0.0f; // the step length in seconds
    // Seconds for time-driven motion: the rewind recorder's clock while it plays back, else game time.
    float time = 0.0f;
    std::uint8_t rewinding = 0; // the rewind recorder plays back
    float rewindRate = 0.0f;
    // 0 while the application is inactive; minus the rewind step while rewinding; else delta.
    float signedDelta = 0.0f;
    float clockSeconds = 0.0f;
    // The key of the player object's live home world, else 0.
    std::uint32_t playerWorldKey = 0;
};

struct ActivationGroup {
    explicit ActivationGroup(const StepParameters& parameters) : step(parameters) {
        // No room is reserved: a group that activates nothing, the usual case, allocates nothing.
        objects.max_load_factor(1.0f);
    }

    StepParameters step;
    std::unordered_map<const vur::ziz::GameObject*, std::uint64_t> objects;
};

} // namespace Engine::World
