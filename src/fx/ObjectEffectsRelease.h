// The effects an object keeps running (attached particle systems, trails), let go before a world
// teardown frees the object. No effect holds an object yet, so there is nothing to let go.
#pragma once

namespace vur::ziz {
struct GameObject;
}

namespace Engine::FX {

void UpdateObjectEffects(vur::ziz::GameObject* object);

} // namespace Engine::FX
