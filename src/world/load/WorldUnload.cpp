// The teardown of the whole world session. The order is fixed: the streamer stops before anything is
// touched, so no loader slice runs during the teardown; then every service that keeps pointers into
// objects (renderer, effects, rooms, animation, sounds, scripts, collision, loader records) lets go;
// then the objects, the containers and the slots go.
#include "ai/instances/Instance.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/objects/ValueChannels.h"
#include "collision/queries/MeshSweepCache.h"
#include "core/DeferredReleaseRing.h"
#include "debug/DebugTools.h"
#include "fx/Effects.h"
#include "fx/EmitterHistory.h"
#include "fx/ObjectEffectsRelease.h"
#include "navigation/GridResources.h"
#include "navigation/NetworkResources.h"
#include "navigation/WorldNavigation.h"
#include "render/MaterialAnimation.h"
#include "render/Renderer.h"
#include "render/SceneGeometryCache.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/StateBlockPool.h"
#include "render/dx9/resources/MeshCache.h"
#include "render/dx9/shadows/ObjectShadows.h"
#include "resources/GameResourceLoader.h"
#include "resources/textures/Registry.h"
#include "resources/textures/TextureStore.h"
#include "world/components/camerazones/ZoneBlocks.h"
#include "world/components/framework/Modifier.h"
#include "world/components/motion/KeyedCurve.h"
#include "world/components/segmentchain/SegmentChain.h"
#include "world/components/sound/SoundPayloads.h"
#include "world/containers/Containers.h"
#include "world/containers/CurrentWorld.h"
#include "world/containers/WorldSession.h"
#include "world/load/LoadJournal.h"
#include "world/load/WorldViewCaches.h"
#include "world/objects/GameObject.h"
#include "world/objects/GraphicTrees.h"
#include "world/objects/ObjectRegistry.h"
#include "world/packs/PackState.h"
#include "world/spatial/Broadphase.h"
#include "world/spatial/CollisionRecords.h"
#include "world/streaming/Streaming.h"
#include "world/view/Portals.h"
#include "world/view/WorldView.h"

#include <algorithm>
#include <set>
#include <vector>

namespace Engine::World {
namespace {

using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

// The live objects in registry slot order (tokens rise with the slot).
std::vector<GameObject*> LiveObjects() {
    std::vector<Objects::LiveEntry> live = Objects::LiveList();
    std::sort(live.begin(), live.end(),
              [](const Objects::LiveEntry& a, const Objects::LiveEntry& b) { return a.token < b.token; });
    std::vector<GameObject*> objects;
    objects.reserve(live.size());
    for (const Objects::LiveEntry& entry : live)
        if (GameObject* object = Objects::LivePointer(entry.object))
            objects.push_back(object);
    return objects;
}

void DrainReleaseRing() {
    if (Core::DeferredReleaseRing* ring = Core::CurrentDeferredReleaseRing())
        ring->DrainAll();
}

bool HoldsSharedPayload(std::uint32_t kind) {
    switch (kind) {
    case 6:
    case 21:
    case 27:
    case 31:
    case 47:
    case 48:
        return true;
    default:
        return false;
    }
}

// What an object holds of the loaded resources: collision records, graphic trees, its handle record and
// its modifiers' shared payloads.
void ReleaseObjectResources(GameObject& o) {
    ReleaseShapeInstance(&o);
    o.contacts.clear();
    ReleaseTriangleSetList(&o);
    o.collisionResourceFlag = 0;
    ReleaseGraphicTree(o.resourceSlots.graphicTree);
    o.resourceSlots.graphicTree = nullptr;
    for (Components::Modifier* modifier : o.modifiers) {
        if (!modifier)
            continue;
        switch (modifier->kind) {
        case 23:
            ReleaseGraphicTree(modifier->graphicSlot);
            modifier->graphicSlot = nullptr;
            break;
        case 9:
            ReleaseGraphicTree(modifier->payloadTree);
            modifier->payloadTree = nullptr;
            break;
        case 46:
            ReleaseGraphicTree(static_cast<Resource::GraphicObject*>(modifier->resourceSlot));
            modifier->resourceSlot = nullptr;
            break;
        case 48:
            if (auto* chain = Components::PayloadAs<SegmentChain::Controller>(*modifier)) {
                chain->ReleaseGraphicUse();
                chain->graphic = nullptr;
            }
            break;
        default:
            break;
        }
    }
    DestroyHandleRecord(o.handleRecord);
    o.handleRecord = nullptr;
    for (Components::Modifier* modifier : o.modifiers)
        if (modifier && HoldsSharedPayload(modifier->kind))
            modifier->payload.reset();
    // Keyed curves put their object back on the curve's base and give up the object they follow.
    for (Components::Modifier* modifier : o.modifiers)
        if (modifier && modifier->kind == 45)
            Components::KeyedCurve::RestoreBase(o, *modifier);
}

void UnloadRenderer() {
    LoadJournal::Note("renderer front end");
    Render::ResetSceneScratch();
    Render::SceneGeometries().Clear();
    Render::ClearWarmUpQueue();
    Render::DX9::StateBlockPool::Clear();
    // The Direct3D 9 renderer's meshes belong to the world's objects.
    if (vur::render::PcRenderContext* context = vur::render::CreatedRenderContext()) {
        // The shadow-map records name the world's objects and the cached meshes' ranges.
        context->poolB.Recycle();
        Render::DX9::MeshCache::Clear();
        Render::DX9::ObjectShadows::ClearFrameLists();
    }
}

void UnloadEffects() {
    LoadJournal::Note("effects");
    FX::Particles::EmitterHistory& history = FX::Particles::History();
    FX::Particles::ClearEmitterHistory();
    history.recording = false;
    ++history.walkGeneration;
}

// Releases what live objects hold of effects, animation, sounds, scripts and loaded resources; returns the
// script instances it released.
std::set<AI::Instance*> ReleaseObjectServices() {
    LoadJournal::Note("object effects");
    for (GameObject* object : LiveObjects())
        FX::UpdateObjectEffects(object);
    LoadJournal::Note("deferred visuals");
    DrainReleaseRing();
    LoadJournal::Note("object animation");
    for (GameObject* object : LiveObjects()) {
        // Releasing an animated object destroys its bone objects, which may come later in the list.
        if (!Objects::LivePointer(object))
            continue;
        Animation::ReleaseObjectAnimation(object, false);
        if (object->flagWord & Flags::AnimationValues)
            Animation::ReleaseObjectAnimationValues(object);
    }
    LoadJournal::Note("object sounds and zones");
    for (GameObject* object : LiveObjects()) {
        for (Components::Modifier* modifier : object->modifiers)
            if (modifier)
                Components::DestroySoundEmitter(modifier);
        for (Components::Modifier* modifier : object->modifiers)
            if (modifier && modifier->kind >= 39 && modifier->kind <= 41)
                Components::ReleaseZoneBlock(modifier);
    }
    LoadJournal::Note("object scripts");
    std::set<AI::Instance*> instances;
    for (GameObject* object : LiveObjects())
        if (object->aiInstance)
            instances.insert(object->aiInstance);
    for (GameObject* object : LiveObjects())
        object->aiInstance = nullptr;
    for (AI::Instance* instance : instances)
        if (instance->loader)
            AI::ReleaseInstance(*instance->loader, instance);
    LoadJournal::Note("object resources");
    for (GameObject* object : LiveObjects())
        ReleaseObjectResources(*object);
    return instances;
}

void ClearLoaderRecords() {
    LoadJournal::Note("loader records");
    TriangleSetLists::All().clear();
    TriangleSets::All().clear();
    TriangleSources::All().clear();
    ClearShapeSetRecords();
}

void ClearMaterialsAndTextures() {
    LoadJournal::Note("materials");
    std::vector<Render::MaterialEntry>& entries = Render::MaterialAnimation::Entries();
    const auto worldOwned = std::stable_partition(entries.begin(), entries.end(), [](const auto& entry) {
        return entry.key != Render::MaterialAnimation::RuntimeCopyTag;
    });
    Render::MaterialAnimation::DestroyEntries(worldOwned, entries.end());
    LoadJournal::Note("textures");
    Resource::Textures::ClearStore();
    Resource::Textures::ResetRegistry();
    // The textures bound for the view world are gone, and so is that world.
    TextureBinding().boundWorld = nullptr;
    TextureBinding().boundName.clear();
}

void ForgetContainers() {
    LoadJournal::Note("forget containers");
    for (vur::ziz::WorldContainer* world : Containers::Registered()) {
        Debug::ForgetWorld(world);
        if (world->broadphase.enabled)
            Broadphase::Release(*world);
        ForgetWorldViewCaches(world);
        ForgetWorld(world);
    }
    LoadJournal::Note("container registry");
    Containers::ClearRegistry();
}

} // namespace

void UnloadCurrentWorld() {
    SessionState& session = Session();
    LoadJournal::Note("directly loaded worlds");
    DirectlyLoadedWorlds().clear();
    LoadJournal::Note("stop streamer");
    try {
        Streaming::Stop();
    } catch (const std::exception& e) {
        // The streamer is gone either way; its loader's error belongs to a world that is going.
        Log::ErrorFormatted("World streaming stopped with an error: %s", e.what());
    }
    UnloadRenderer();

    LoadJournal::Note("super world");
    vur::ziz::WorldContainer::Unload(session.superWorld);
    session.superWorld = nullptr;
    session.currentWorld = nullptr;
    SetCurrentWorldKey(0);
    Collision::SharedMeshSweepCache().Clear();

    UnloadEffects();
    LoadJournal::Note("rooms and portals");
    ClearPortalRecords();
    const std::set<AI::Instance*> released = ReleaseObjectServices();
    ClearLoaderRecords();

    LoadJournal::Note("object registry");
    Objects::ClearRegistry();
    LoadJournal::Note("deferred visuals");
    DrainReleaseRing();
    ClearMaterialsAndTextures();
    ForgetContainers();

    LoadJournal::Note("navigation");
    Navigation::ReleaseAllResources();
    Navigation::FlushPendingGrids();
    LoadJournal::Note("screen effects");
    FX::ResetScreenEffects();

    session.superWorld = nullptr;
    session.currentWorld = nullptr;
    DirectlyLoadedWorlds().clear();
    LoadJournal::Note("session slots");
    session.slots.clear();
    if (session.worldScriptInstance) {
        LoadJournal::Note("release world script");
        AI::Instance* instance = session.worldScriptInstance;
        session.worldScriptInstance = nullptr;
        // An object may have run the world's own instance: it is released once.
        if (released.count(instance) == 0 && instance->loader)
            AI::ReleaseInstance(*instance->loader, instance);
    }
    session.viewWorld = nullptr;
}

} // namespace Engine::World
