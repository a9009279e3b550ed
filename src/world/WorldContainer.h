// The world record that the world containers' registry holds.
#pragma once

#include <cstdint>

namespace vur::ziz {

// Idle form until the world subsystem is built: only what the step reads.
struct WorldContainer {
    std::uint32_t worldKey = 0;
    bool loaded = false;
};

} // namespace vur::ziz
