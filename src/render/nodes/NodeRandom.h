// The draws the node simulations share: one value of the calling thread's random state.
#pragma once

#include "core/Random.h"

namespace vur::ziz::NodeRandom {

// a + (b - a) x value / 32767.0 with one fresh value.
inline float Between(float a, float b) {
    const int value = Engine::Core::Random();
    return static_cast<float>(a + (b - a) * static_cast<float>(value) / 32767.0);
}

} // namespace vur::ziz::NodeRandom
