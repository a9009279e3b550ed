// Loading a world by key: the previous world goes, a super world with its streamer takes its place and
// the world's AI instance is loaded; its script then loads the world packs it needs.
#include "world/load/WorldLoad.h"

#include "ai/instances/Instance.h"
#include "core/AppState.h"
#include "core/LoadHooks.h"
#include "core/Log.h"
#include "resources/GameResourceLoader.h"
#include "world/containers/Containers.h"
#include "world/containers/CurrentWorld.h"
#include "world/containers/WorldSession.h"
#include "world/load/LoadJournal.h"
#include "world/streaming/Streaming.h"

#include <cstdio>
#include <stdexcept>

namespace Engine::World {
namespace {

// With this key LoadWorld still creates a super world, but loads no script, logs no warning and
// sets the current world key to 0 if it finishes at depth 1.
constexpr std::uint32_t NoAiResource = 0xFFFFFFFFu;
constexpr std::uint32_t SuperWorldCapacity = 4000;

WorldInstanceLoader& InstanceLoader() {
    static WorldInstanceLoader loader = nullptr;
    return loader;
}

// The journal gets one of three fixed names, chosen by descending thresholds: 0.5 would be noted
// as "progress 0.35", and anything below 0.35 as "progress 0.25".
void ReportProgress(float progress) {
    Core::LoadingScreen::ReportProgress(progress);
    LoadJournal::Note(progress >= 1.0f    ? "progress 1.0"
                      : progress >= 0.35f ? "progress 0.35"
                                          : "progress 0.25");
}

// Ends the loader's load however step 8 ends.
class ResourceLoad {
public:
    ResourceLoad(Resource::GameResourceLoader& loader, std::uint32_t key) : loader_(loader) {
        loader_.BeginLoad(key);
    }
    ~ResourceLoad() { loader_.EndLoad(); }
    ResourceLoad(const ResourceLoad&) = delete;
    ResourceLoad& operator=(const ResourceLoad&) = delete;

private:
    Resource::GameResourceLoader& loader_;
};

// The loader is read once into a local, so the pointer tested is the pointer called.
AI::Instance* LoadInstance(Resource::GameResourceLoader& loader, std::uint32_t key) {
    const WorldInstanceLoader custom = InstanceLoader();
    return custom ? custom(loader, key) : AI::LoadWorldInstance(loader, key);
}

} // namespace

WorldInstanceLoader SetWorldInstanceLoaderForTesting(WorldInstanceLoader loader) {
    const WorldInstanceLoader previous = InstanceLoader();
    InstanceLoader() = loader;
    return previous;
}

// Returns a world that has a session slot and a started streamer, or throws after undoing the slot
// and the registration. The counter is not rolled back, so a failed streamer start uses up a
// number.
vur::ziz::WorldContainer* CreateSuperWorld() {
    SessionState& session = Session();
    vur::ziz::WorldContainer* world = Containers::Allocate();
    // Taken before RegisterSessionSlot, so the handler can tell whether a slot was added and cut
    // the list back to this size.
    const std::size_t slotCount = session.slots.size();
    try {
        world->Reset(SuperWorldCapacity, true);
        RegisterSessionSlot(world);
        // Has the size of world->name, so snprintf cuts a long name to what the field holds,
        // terminator included.
        char name[sizeof world->name];
        std::snprintf(name, sizeof name, "SuperWorld %u", session.superWorldCounter);
        world->SetName(name);
        ++session.superWorldCounter;
        if (!Streaming::Start(world))
            throw std::runtime_error("Unable to initialize world streaming");
    } catch (...) {
        // Slots go before the world is unregistered, so none is left naming it. A failure in Reset
        // comes before the slot exists, and then there is nothing to cut.
        if (session.slots.size() > slotCount)
            ResizeSessionSlots(slotCount);
        Containers::Unregister(world);
        throw;
    }
    return world;
}

void LoadWorld(std::uint32_t worldKey) {
    SessionState& session = Session();
    Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    // Checked before the unload, so this error leaves the current world untouched.
    if (!session.initialised || !loader)
        throw std::logic_error("World session is not initialized");
    Core::AppState& app = Core::App();

    Core::LoadingScreen::Scope phase;
    LoadJournal::Note("unload");
    UnloadCurrentWorld();
    ReportProgress(0.25f);
    Core::LoadingScreen::Pump();
    LoadJournal::Note("purge");
    Resource::PurgeLoadedResources();

    Core::LoadingScreen::ThreadLoadHooks& hooks = Core::LoadingScreen::ThreadHooks();
    hooks.rangeStart = 0.35f;
    hooks.rangeEnd = 0.9f;
    ReportProgress(0.35f);
    app.worldReloadRequested = true;

    LoadJournal::Note("create super world");
    // If creation throws, session.superWorld stays null, as UnloadCurrentWorld left it.
    session.superWorld = CreateSuperWorld();
    {
        ResourceLoad load(*loader, worldKey);
        if (worldKey != NoAiResource) {
            LoadJournal::Note("world script");
            session.worldScriptInstance = LoadInstance(*loader, worldKey);
        }
    }
    if (worldKey != NoAiResource && !session.worldScriptInstance)
        Log::WarnFormattedU32("world 0x%08X failed to load (AI world resource returned null)", worldKey);
    app.worldReloadRequested = false;

    // Only at loading-screen depth 1 is the load completed here; at another depth this function
    // leaves the world key, firstStepPending and worldDrawn alone.
    if (Core::LoadingScreen::Data().depth == 1) {
        ReportProgress(1.0f);
        Core::LoadingScreen::Data().nextPumpTime = 0;
        Core::LoadingScreen::Pump();
        // A script that failed to load gives key 0, so the session does not name a world that has
        // no instance.
        SetCurrentWorldKey(session.worldScriptInstance ? worldKey : 0);
        session.firstStepPending = true;
        app.worldDrawn = false;
    }
}

} // namespace Engine::World
