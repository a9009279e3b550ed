/*
 * Runs a test inside a started world session by swapping the process-wide loader for its own. The
 * constructor saves the globals, resets the world state, installs the loader and starts the
 * session in that order; the destructor unloads and stops everything while that loader is still
 * installed, then puts the saved values back.
 */
#include "support/WorldSessionScope.h"

#include "ai/machine/Machine.h"
#include "core/AppState.h"
#include "core/DeferredReleaseRing.h"
#include "resources/GameResourceLoader.h"
#include "support/WorldBuilder.h"
#include "world/containers/WorldSession.h"
#include "world/streaming/Streaming.h"

namespace Karnwick::Testing {

WorldSessionScope::WorldSessionScope(Engine::Resource::GameResourceLoader* loader)
    : savedLoader_(Engine::Resource::GameResourceLoader::Instance()),
      loader_(loader ? loader : Engine::Resource::CreateLoader(nullptr)), ownLoader_(loader == nullptr),
      savedGate_(Engine::AI::ScriptEventGate().load()),
      savedReload_(Engine::Core::App().worldReloadRequested),
      hadRing_(Engine::Core::CurrentDeferredReleaseRing() != nullptr) {
    ResetWorldState();
    Engine::Resource::GameResourceLoader::Instance() = loader_;
    Engine::World::InitWorldSession();
}

WorldSessionScope::~WorldSessionScope() {
    Engine::World::UnloadCurrentWorld();
    Engine::World::Streaming::Stop();
    Engine::World::EndWorldSession();
    ResetWorldState();
    // The global must stop pointing at this scope's loader before that loader is destroyed.
    Engine::Resource::GameResourceLoader::Instance() = savedLoader_;
    if (ownLoader_)
        Engine::Resource::DestroyLoader(loader_);
    Engine::AI::ScriptEventGate().store(savedGate_);
    Engine::Core::App().worldReloadRequested = savedReload_;
    if (!hadRing_)
        Engine::Core::DestroyDeferredReleaseRing();
}

} // namespace Karnwick::Testing
