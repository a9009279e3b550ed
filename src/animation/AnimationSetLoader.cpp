/*
 * Answers null for every request, using neither loader nor identity.
 */
#include "animation/AnimationSetLoader.h"

namespace Engine::Animation {

void* LoadAnimationSet(Resource::GameResourceLoader&, std::uint32_t) {
    return nullptr;
}

} // namespace Engine::Animation
