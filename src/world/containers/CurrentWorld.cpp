/*
 * Stores one process-wide key, zero until the setter is first called.
 */
#include "world/containers/CurrentWorld.h"

namespace Engine::World {
namespace {
std::uint32_t currentWorldKey = 0;
} // namespace

std::uint32_t CurrentWorldKey() {
    return currentWorldKey;
}

void SetCurrentWorldKey(std::uint32_t key) {
    currentWorldKey = key;
}

} // namespace Engine::World
