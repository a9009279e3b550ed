#include "core/EngineCore.h"

#include "archive/MainArchive.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "resources/GameResourceLoader.h"
#include "world/Rewind.h"
#include "world/WorldSession.h"

#include <memory>

namespace Engine::Core {

// Interim form until the engine core set-up lands: the loader, the world session and the recorder,
// without script tables or natives.
bool InitializeEngineCore() {
    Resource::GameResourceLoader*& loader = Resource::GameResourceLoader::Instance();
    if (!loader)
        loader = Resource::CreateLoader(nullptr);
    if (!loader)
        return false;
    if (!World::InitWorldSession())
        return false;
    World::Rewind::Install(std::make_unique<World::Rewind::Recorder>());
    App().engineCoreReady = true;
    Log::Write(Log::Info, "engine core initialized");
    return true;
}

} // namespace Engine::Core
