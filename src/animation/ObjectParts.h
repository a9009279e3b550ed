// Part attachment of animated objects as the world code starts it.
#pragma once

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::Animation {

// Attaches the object's part objects once (bit 0x04 of its animation flags records that it ran).
void AttachObjectParts(vur::ziz::GameObject* object, vur::ziz::WorldContainer* world);

} // namespace Engine::Animation
