// The effects an object keeps running (attached particle systems, trails): the world unload updates them
// once for every live object before it frees the objects, and a destroyed object's effects take one step
// of no time, so that they let go of it. No effect holds an object yet, so both do nothing.
#pragma once

namespace vur::ziz {
struct GameObject;
}

namespace Engine::FX {

void UpdateObjectEffects(vur::ziz::GameObject* object);
void UpdateObjectEffects(vur::ziz::GameObject* object, float stepSeconds);

} // namespace Engine::FX
