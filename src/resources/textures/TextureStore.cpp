#include "resources/textures/TextureStore.h"

namespace Engine::Resource::Textures {

class TextureStore {};

namespace {
TextureStore* store = nullptr;
} // namespace

// Interim forms until the texture store lands: an empty store.
bool CreateStore() {
    if (!store)
        store = new TextureStore();
    return true;
}

bool StoreExists() {
    return store != nullptr;
}

void InstallStore(TextureStore* next) {
    delete store;
    store = next;
}

void ClearStore() {}

void ReleaseAll() {}

void ResetAnimationStates() {}

void StepAnimatedTextures() {}

} // namespace Engine::Resource::Textures
