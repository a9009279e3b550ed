#include "ai/natives/CollisionOptions.h"

namespace Engine::Collision {

std::uint32_t CollisionOptions(const vur::ziz::GameObject*) {
    return 0;
}

} // namespace Engine::Collision
