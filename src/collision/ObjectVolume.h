// An object's coarse collision volume (the first six floats of its bounds, a box or a sphere), computed
// from what the object is made of.
#pragma once

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Collision {

// Mode 0 always computes the volume; mode 1 fills only an empty volume (ignoring the lock); other modes
// fill only an empty volume. Null does nothing.
void UpdateObjectVolume(vur::ziz::GameObject* object, int mode);

} // namespace Engine::Collision
