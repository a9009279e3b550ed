// One world's teardown. On the loader thread it hands the turn back between objects and phases, so that
// a large world never holds the main thread's frame back; elsewhere it keeps the loading screen alive.
#include "world/containers/WorldContainer.h"

#include "collision/queries/QuerySet.h"
#include "core/LoadHooks.h"
#include "debug/DebugTools.h"
#include "navigation/WorldNavigation.h"
#include "render/nodes/RenderManagerNode.h"
#include "resources/GameResourceLoader.h"
#include "world/containers/Containers.h"
#include "world/containers/WorldSession.h"
#include "world/load/LoadJournal.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectDestruction.h"
#include "world/objects/ObjectRegistry.h"
#include "world/spatial/Broadphase.h"
#include "world/streaming/Streaming.h"
#include "world/streaming/WorldStreamer.h"

namespace vur::ziz {
namespace {

namespace World = Engine::World;

void YieldOrPump() {
    if (World::Streaming::OnLoaderThread())
        World::Streaming::YieldIfOverBudget();
    else
        Engine::Core::LoadingScreen::Pump();
}

// Whether object destruction may hand the turn back: only while the streamer has both of its
// teardown-yield switches on.
std::uint8_t TeardownMayYield() {
    std::lock_guard lock(World::Streaming::StreamerMutex());
    const World::Streaming::WorldStreamer* streamer = World::Streaming::CurrentStreamer();
    return streamer && streamer->teardownYieldActive && streamer->teardownYieldEnabled.load() ? 1 : 0;
}

template <class T> void FreeList(std::vector<T>& list) {
    std::vector<T>().swap(list);
}

} // namespace

void WorldContainer::Unload(WorldContainer* world) {
    if (!world)
        return;
    World::LoadJournal::Note("container: debug tools forget");
    Engine::Debug::ForgetWorld(world);

    World::LoadJournal::Note("container: render-manager nodes");
    for (auto& nodes : world->nodeLists)
        vur::ziz::RenderManagerNode::ClearList(nodes);
    YieldOrPump();

    World::LoadJournal::Note("container: objects");
    World::DestroyListedObjects(*world, &YieldOrPump, &TeardownMayYield);
    YieldOrPump();

    World::LoadJournal::Note("container: lists");
    for (ObjectList* list :
         {&world->objects, &world->drawList, &world->listedObjects, &world->animatedList,
          &world->dynamicsList, &world->aiList, &world->triangleSetList, &world->shapeList,
          &world->shapeListB, &world->modelList, &world->attachedList, &world->partAttachedList,
          &world->modifierListB, &world->modifierListA, &world->lightList, &world->flag40List,
          &world->modifierDrawList, &world->particleDrawList})
        FreeList(*list);
    FreeList(world->particleSystems);
    // The region queries' hits point into the collision data of the objects that just went.
    Engine::Collision::ClearQuerySets(*world);
    YieldOrPump();

    Engine::Resource::GameResourceLoader* loader = Engine::Resource::GameResourceLoader::Instance();
    if (loader) {
        World::LoadJournal::Note("container: navigation");
        Engine::Navigation::UnloadWorldNavigation(&world->navigation, &world->navigationGrids);
    }
    if (world->broadphase.enabled) {
        World::LoadJournal::Note("container: broad phase");
        World::Broadphase::Release(*world);
    }
    World::SessionState& session = World::Session();
    if (session.viewWorld == world)
        session.viewWorld = nullptr;
    world->view.cameraObject = nullptr;
    world->view.projection = nullptr;
    if (loader)
        loader->Unregister(world);
    World::LoadJournal::Note("container: streaming zones");
    world->ReleaseStreamingZones();
    if (loader && world->audible) {
        World::LoadJournal::Note("container: audible record");
        loader->Unregister(world->audible);
        delete world->audible;
        world->audible = nullptr;
    }
    World::LoadJournal::Note("container: dismantle");
    World::Containers::Unregister(world);
}

} // namespace vur::ziz
