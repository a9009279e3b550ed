// The deserializer of animation sets that animation-set lists queue (animation/sets/AnimationSet.h).
#pragma once

#include <cstdint>

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::Animation {

// Reads the set, keeps it in the global list with its loader and queues its channel sets and part
// bindings. Null for an unreadable resource; a short resource throws (see DecodeAnimationSet).
void* LoadAnimationSet(Resource::GameResourceLoader& loader, std::uint32_t identity);

} // namespace Engine::Animation
