#include "resources/GameResourceLoader.h"

namespace Engine::Resource {

// Interim forms until the resource loader lands: a loader that holds nothing.

GameResourceLoader*& GameResourceLoader::Instance() {
    static GameResourceLoader* loader = nullptr;
    return loader;
}

GameResourceLoader* CreateLoader(vur::Archive::BigFile*) {
    return new GameResourceLoader();
}

void DestroyLoader(GameResourceLoader* loader) {
    delete loader;
}

void PurgeLoadedResources() {}

} // namespace Engine::Resource
