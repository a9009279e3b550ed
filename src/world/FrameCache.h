// The frame-cache pass: each loaded world's per-object frame cache, built once per step.
#pragma once

#include "core/ScratchPool.h"
#include "world/WorldContainer.h"

#include <cstdint>

namespace Engine::World {

struct FrameCacheSettings {
    std::uint32_t renderWidth = 0;
    std::uint32_t renderHeight = 0;
    bool noMenu = false; // no menu, overlay or movie is open
};

class FrameCachePass {
public:
    FrameCachePass(double stepSeconds, double gameSeconds, FrameCacheSettings settings)
        : stepSeconds(stepSeconds), gameSeconds(gameSeconds), settings(settings),
          arena(&Core::ScratchPool()) {}

    double stepSeconds;
    double gameSeconds;
    FrameCacheSettings settings;
    std::pmr::monotonic_buffer_resource arena;
    bool clockFlag = false; // a world's cache asked the effects clock to run
    bool onceFlag = false;
};

void BuildFrameCache(FrameCachePass& pass, vur::ziz::WorldContainer& world);

} // namespace Engine::World
