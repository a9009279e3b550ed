/*
 * Answers every game object request with null, reading nothing.
 */
#include "resources/GameObjectReader.h"

namespace Engine::Resource {

void* ReadGameObject(GameResourceLoader&, std::uint32_t) {
    return nullptr;
}

} // namespace Engine::Resource
