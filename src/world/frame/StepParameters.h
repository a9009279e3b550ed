// One world step's timing values, built by the world step on its stack and handed to the per-object pass
// and the keyed curves, and the activation group that carries them to the hanging-chain drivers and the
// animated-object pass. The drivers read the step length (delta), the reference time (time) and the held
// flag (rewinding: while the recorder plays back, chains only copy their positions).
#pragma once

#include <cstdint>
#include <memory_resource>
#include <unordered_map>
#include <unordered_set>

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
    // The group's sets take their memory from the resource (the step's scratch arena in the world update).
    explicit ActivationGroup(const StepParameters& parameters,
                             std::pmr::memory_resource* memory = std::pmr::get_default_resource())
        : step(parameters), objects(memory) {
        // No room is reserved: a group that activates nothing, the usual case, allocates nothing.
        objects.max_load_factor(1.0f);
    }

    StepParameters step;
    // By object token, the hanging-chain controllers already stepped under this group, so that a
    // controller reached by several drivers steps once.
    std::pmr::unordered_map<std::uint32_t, std::pmr::unordered_set<const void*>> objects;
};

} // namespace Engine::World
