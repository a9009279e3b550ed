#include "world/ScriptHooks.h"

#include "world/Containers.h"

namespace Engine::World {

// Idle forms until the world subsystem is built: no objects, so only world containers have tokens.
void RefreshWorldObjects(std::uint32_t, std::uint32_t) {}

namespace Objects {
std::uint32_t TokenOf(const void* objectOrWorld) {
    return Containers::TokenOf(static_cast<const vur::ziz::WorldContainer*>(objectOrWorld));
}
} // namespace Objects

} // namespace Engine::World
