// The per-step pass over the objects of the loaded worlds, in dependency order.
#pragma once

#include "core/StepPasses.h"

#include <cstdint>

namespace Engine::World {

struct ObjectStepRecord {
    float frameDelta = 0.0f;
    float gameSeconds = 0.0f;
    bool rewinding = false;
    float rewindPlaybackScale = 1.0f;
    float signedStepSeconds = 0.0f;
    float gameSecondsSinceUnfreeze = 0.0f;
    std::uint32_t homeWorldFrameParameter = 0;
};

namespace ObjectUpdatePass {
void Run(Core::ObjectPass& pass, const ObjectStepRecord& step);
}

} // namespace Engine::World
