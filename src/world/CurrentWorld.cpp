/*
 * Holds two independent globals behind plain getters and setters; the instance is a borrowed
 * pointer, so whoever sets it must also reset it.
 */
#include "world/CurrentWorld.h"

namespace Engine::World {
namespace {
AI::Instance* worldScriptInstance = nullptr;
std::uint32_t currentWorldKey = 0;
} // namespace

AI::Instance* WorldScriptInstance() {
    return worldScriptInstance;
}
void SetWorldScriptInstance(AI::Instance* instance) {
    worldScriptInstance = instance;
}

std::uint32_t CurrentWorldKey() {
    return currentWorldKey;
}
void SetCurrentWorldKey(std::uint32_t key) {
    currentWorldKey = key;
}

} // namespace Engine::World
