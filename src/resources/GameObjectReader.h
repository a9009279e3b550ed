// The deserializer of game object resources, for the requests that name objects (network roots, link
// targets).
#pragma once

#include <cstdint>

namespace Engine::Resource {

class GameResourceLoader;

// Reads a game object resource and returns its vur::ziz::GameObject, or null. Game objects are not read
// yet: it always returns null, so requests that name objects leave their slots empty unless the object is
// in the loader's cache already.
void* ReadGameObject(GameResourceLoader& loader, std::uint32_t identity);

} // namespace Engine::Resource
