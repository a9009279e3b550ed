/*
 * Guards AttachChildren with a flag bit so it starts once per object.
 */
#include "animation/ObjectParts.h"

#include "world/GameObject.h"

namespace Engine::Animation {

namespace {
constexpr std::uint8_t PartsAttached = 0x04;
}

void AttachObjectParts(vur::ziz::GameObject* object, vur::ziz::WorldContainer*) {
    if (!object || (object->animation.animationFlags & PartsAttached))
        return;
    // Set before attaching, so a nested call returns early.
    object->animation.animationFlags |= PartsAttached;
    object->AttachChildren();
}

} // namespace Engine::Animation
