// A started world session for tests that load worlds: a game resource loader (the test's, or one of its
// own without an archive) installed as the loader, the session started, and on leaving the world unloaded,
// the streamer stopped, the loader, the reload request, the event gate and the release ring put back as they
// were.
//
//   WorldSessionScope session;          // LoadWorld(key) works now
#pragma once

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Karnwick::Testing {

class WorldSessionScope {
public:
    explicit WorldSessionScope(Engine::Resource::GameResourceLoader* loader = nullptr);
    ~WorldSessionScope();
    WorldSessionScope(const WorldSessionScope&) = delete;
    WorldSessionScope& operator=(const WorldSessionScope&) = delete;

    Engine::Resource::GameResourceLoader& Loader() { return *loader_; }

private:
    Engine::Resource::GameResourceLoader* savedLoader_ = nullptr;
    Engine::Resource::GameResourceLoader* loader_ = nullptr;
    bool ownLoader_ = false;
    bool savedGate_ = false;
    bool savedReload_ = false;
    bool hadRing_ = false;
};

} // namespace Karnwick::Testing
