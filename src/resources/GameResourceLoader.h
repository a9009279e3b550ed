// The game resource loader: turns resource keys of the mounted archive into loaded objects.
#pragma once

namespace vur::Archive {
class BigFile;
}

namespace Engine::Resource {

class GameResourceLoader {
public:
    // The global loader (the engine core's), null before creation.
    static GameResourceLoader*& Instance();
};

// A new loader on the archive, owned by the caller.
GameResourceLoader* CreateLoader(vur::Archive::BigFile* archive);
// Frees a loader with all objects its lists own; null does nothing.
void DestroyLoader(GameResourceLoader* loader);
// Releases everything the global loader holds.
void PurgeLoadedResources();

} // namespace Engine::Resource
