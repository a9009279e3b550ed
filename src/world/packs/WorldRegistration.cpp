/*
 * Takes a world through its life: loaded and initialised, merged into the super world, detached
 * from it and torn down. The steps are tied together by two values in each object: worldCount,
 * which MergeWorld raises and DetachWorld lowers, and the superWorld byte, which marks objects the
 * super world already lists. NotifyWorldUnload belongs before the detach, since it expects the
 * count to still include the world that leaves. Walks whose body can change an object list run
 * over a copy of it.
 */
#include "world/packs/WorldRegistration.h"

#include "ai/objects/ObjectEvents.h"
#include "collision/shapes/ObjectVolume.h"
#include "navigation/GridResources.h"
#include "navigation/Network.h"
#include "navigation/NetworkResources.h"
#include "navigation/WorldNavigation.h"
#include "resources/GameResourceLoader.h"
#include "resources/Handles.h"
#include "resources/Requests.h"
#include "world/containers/Containers.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/decode/WorldResource.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectInitialisation.h"
#include "world/objects/ObjectRegistry.h"
#include "world/packs/PackState.h"
#include "world/spatial/Broadphase.h"
#include "world/streaming/Streaming.h"

#include <algorithm>

namespace Engine::World {

namespace {

constexpr std::uint8_t AddedToWorld = 0x04;

} // namespace

void PackBudgetCheck() {
    Streaming::Pump();
}

bool KeyResolves(std::uint32_t key) {
    Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    return loader && loader->ResolveKey(key) != NoIdentity;
}

vur::ziz::WorldContainer* LoadedWorldOf(std::uint32_t key) {
    return Containers::FindByKey(key);
}

vur::ziz::WorldContainer* LoadWorldResource(std::uint32_t key) {
    Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    if (!loader)
        return nullptr;
    vur::ziz::WorldContainer* world = nullptr;
    // The request writes its result through the address of the local variable, so the queue must
    // be resolved before this function returns.
    Resource::Requests::Enqueue(key, &world, Resource::LoadWorldResource, Resource::Requests::CacheAndLoad);
    Resource::Requests::Resolve(*loader);
    if (!world)
        return nullptr;
    Session().currentWorld = Session().superWorld;
    for (const vur::ziz::ObjectEntry entry : std::vector<vur::ziz::ObjectEntry>(world->objects)) {
        // An object that another world brought in earlier is already set up; initialising it again
        // would reset it while it is in use.
        if (!entry.IsValid() || entry.object->bytes.superWorld || (entry.object->headerFlags & AddedToWorld))
            continue;
        InitializeLoadedObject(world, entry.object, 0, 0);
        // A stored volume stays as the data gives it; an empty one is made from the object's parts.
        Collision::UpdateObjectVolume(entry.object, Collision::VolumeMode::FillEmpty);
        world->AddObject(entry.object, false);
    }
    Session().broadphaseRefresh = true;
    world->ClearContacts();
    Navigation::PrepareNavigation(world->navigation, world->navigationGrids);
    return world;
}

void UnloadPackWorld(vur::ziz::WorldContainer* world) {
    if (!world)
        return;
    // Cleared before the teardown, so LastPackWorld does not return a destroyed container.
    if (PackWorld() == world)
        PackWorld() = nullptr;
    // Unregistered before it is destroyed, so a lookup by key can no longer find the container.
    if (Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance())
        loader->Unregister(world);
    // Objects that other loaded worlds still list left this world's lists when it was detached, so the
    // teardown destroys only the world's own objects.
    vur::ziz::WorldContainer::Unload(world);
}

} // namespace Engine::World

namespace vur::ziz {

void WorldContainer::MergeWorld(WorldContainer* superWorld, WorldContainer* world) {
    if (!superWorld || !world || superWorld == world)
        return;
    // Marks what the super world already lists, so the loop below does not enter a shared object
    // twice.
    for (const ObjectEntry& entry : superWorld->objects)
        if (entry.IsValid())
            entry.object->bytes.superWorld = 1;
    Engine::World::PackBudgetCheck();
    for (const ObjectEntry entry : std::vector<ObjectEntry>(world->objects)) {
        if (!entry.IsValid())
            continue;
        GameObject& object = *entry.object;
        // Worlds A and B list the same object, whose count starts at 0. Merging A gives 1, enters
        // it and makes A its home; merging B gives 2 and changes nothing else. Detaching A gives 1
        // and clears the home; detaching B gives 0, and the object leaves the super world.
        ++object.bytes.worldCount;
        if (!object.homeWorld)
            object.homeWorld = world;
        if (object.bytes.superWorld)
            continue;
        // The world that brings an object into the super world becomes its home, even over one set
        // before. Worlds merged later only fill in a missing home.
        object.homeWorld = world;
        superWorld->EnterObject(&object);
        Engine::World::PackBudgetCheck();
        object.bytes.superWorld = 1;
    }
    // The view parameters of the world record.
    superWorld->view.fov = world->view.fov;
    superWorld->viewByte = world->viewByte;
    if (world->navigation && !world->navigation->networks.empty())
        Engine::Navigation::MergeWorldNetworks(world->navigation, &superWorld->navigation);
    Engine::Navigation::RegisterWorldGrids(world->navigationGrids);
}

} // namespace vur::ziz

namespace Engine::World::Streaming {

void DetachWorld(vur::ziz::WorldContainer* world) {
    if (!world)
        return;
    Resource::References::ForgetObject(world);
    vur::ziz::WorldContainer* superWorld = Session().superWorld;
    for (const vur::ziz::ObjectEntry entry : std::vector<vur::ziz::ObjectEntry>(world->objects)) {
        if (!entry.IsValid())
            continue;
        vur::ziz::GameObject& object = *entry.object;
        --object.bytes.worldCount;
        PackBudgetCheck();
        // Read as a signed 16-bit value, 0xFFFF is -1, so a count that wrapped below 0 also takes
        // this branch. The object stays in the world's own list, where the teardown finds and
        // destroys it.
        if (static_cast<std::int16_t>(object.bytes.worldCount) < 1) {
            if (superWorld) {
                superWorld->RemoveObject(&object);
                Broadphase::RemoveVolume(*superWorld, object);
            }
            object.bytes.superWorld = 0;
        } else {
            world->RemoveObject(&object);
            // The home pointer must not outlast the world; the next merge of a world that lists
            // the object sets a new one.
            if (object.homeWorld == world)
                object.homeWorld = nullptr;
        }
    }
    PackBudgetCheck();
    if (superWorld && superWorld->navigation && world->navigation) {
        std::vector<Navigation::Network*>& merged = superWorld->navigation->networks;
        // When both worlds share one navigation, the loop below would remove entries from the very
        // list it walks, so the list is emptied in one go.
        if (superWorld->navigation == world->navigation) {
            merged.clear();
        } else {
            // The last entry fills the gap of a removed one, so the order is not kept: taking A
            // out of {A, B, C} leaves {C, B}.
            for (Navigation::Network* network : world->navigation->networks) {
                const auto found = std::find(merged.begin(), merged.end(), network);
                if (found == merged.end())
                    continue;
                *found = merged.back();
                merged.pop_back();
            }
        }
    }
    if (world->navigationGrids)
        Navigation::UnloadGridSet(&world->navigationGrids);
}

void NotifyWorldUnload(std::uint32_t key) {
    vur::ziz::WorldContainer* world = LoadedWorldOf(key);
    if (!world)
        return;
    for (const vur::ziz::ObjectEntry entry : std::vector<vur::ziz::ObjectEntry>(world->objects)) {
        if (!entry.IsValid())
            continue;
        vur::ziz::GameObject& object = *entry.object;
        // A count of 2 or more means another merged world still lists the object, so it stays
        // active and hears nothing.
        if (static_cast<std::int16_t>(object.bytes.worldCount) >= 2)
            continue;
        // A handler that killed its own copy freed it: it is not touched again.
        const std::uint32_t token = Objects::TokenOf(&object);
        // The conditions run left to right, so the event goes only to an enabled object with an AI
        // instance that was activated once. Afterwards the token lookup compares addresses without
        // reading the object, which may be gone.
        if (object.animation.aiEnabled && object.aiInstance && object.activatedOnce &&
            AI::SendObjectEvent(&object, 8, false) && Objects::FromToken(token) != &object)
            continue;
        object.state.active = 0;
    }
}

} // namespace Engine::World::Streaming
