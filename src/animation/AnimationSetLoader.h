// The deserializer of animation sets that animation-set lists queue. Animation sets are not built yet: it
// loads nothing, so the request slots stay null.
#pragma once

#include <cstdint>

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::Animation {

void* LoadAnimationSet(Resource::GameResourceLoader& loader, std::uint32_t identity);

} // namespace Engine::Animation
