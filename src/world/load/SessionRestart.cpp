// The session restart in place and the activation events. A restart keeps the loaded worlds: every
// world and object goes back to its starting state, spawned copies go, and the scripts hear again that
// their objects are ready (event 5, then event 4).
#include "ai/code/FunctionTable.h"
#include "ai/code/PendingReferences.h"
#include "ai/instances/Instance.h"
#include "ai/machine/Registers.h"
#include "ai/machine/ValueTypes.h"
#include "ai/natives/NativeState.h"
#include "ai/objects/ObjectEvents.h"
#include "audio/session/Session.h"
#include "core/AppState.h"
#include "debug/DebugTools.h"
#include "fx/SoundSlots.h"
#include "navigation/GridResources.h"
#include "navigation/NetworkResources.h"
#include "navigation/WorldNavigation.h"
#include "render/nodes/RenderManagerNode.h"
#include "render/nodes/media/MediaManager.h"
#include "world/containers/ContainerReset.h"
#include "world/containers/Containers.h"
#include "world/containers/ObjectLists.h"
#include "world/containers/WorldSession.h"
#include "world/load/LoadJournal.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectDestruction.h"
#include "world/objects/ObjectRegistry.h"
#include "world/objects/ObjectReset.h"
#include "world/persistent/PersistentState.h"
#include "world/rewind/Rewind.h"
#include "world/spatial/Broadphase.h"
#include "world/streaming/Streaming.h"
#include "world/streaming/StreamingZone.h"
#include "world/streaming/WorldStreamer.h"

#include <memory>
#include <vector>

namespace Engine::World {
namespace {

using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

// Linear search by address alone. The object is not dereferenced, so the answer is sound even for
// a pointer whose object has gone.
bool InObjectList(const vur::ziz::WorldContainer& world, const GameObject* object) {
    for (const vur::ziz::ObjectEntry& entry : world.objects)
        if (entry.object == object)
            return true;
    return false;
}

// The loader thread must hold no world state while the worlds are reset.
void FinishStreamedLoad() {
    // Nothing is finished from the loader thread itself or from inside a streaming operation.
    // Otherwise the guard is held while the streamer is looked up and its loading finished, and a
    // streamer that is already stopping is left alone.
    if (Streaming::OnLoaderThread() || Streaming::InStreamingOperation())
        return;
    Streaming::OperationGuard guard;
    Streaming::WorldStreamer* streamer = Streaming::CurrentStreamer();
    if (streamer && !streamer->stopping.load())
        Streaming::FinishLoading(*streamer);
}

void ResetObjects(vur::ziz::WorldContainer& world) {
    std::vector<std::shared_ptr<GameObject>> objects;
    for (const vur::ziz::ObjectEntry& entry : world.objects)
        if (entry.IsValid() && Objects::IsLive(entry.object))
            if (std::shared_ptr<GameObject> shared = Objects::SharedFromPointer(entry.object))
                objects.push_back(std::move(shared));
    for (const std::shared_ptr<GameObject>& object : objects) {
        // Tested before each object, since the world is held by plain reference and nothing here
        // keeps it alive.
        if (!IsWorldAlive(&world))
            return;
        // The shared pointer keeps the memory but not the object's live state, so liveness is
        // tested again here and not taken from the gathering loop.
        if (!(object->flagWord & Flags::SpawnedCopy) && Objects::IsLive(object.get()))
            ResetObjectState(object.get(), false);
    }
    for (const std::shared_ptr<GameObject>& object : objects) {
        if (!IsWorldAlive(&world))
            return;
        GameObject* copy = object.get();
        // A copy that has left the list since the snapshot is skipped, so it is not removed a
        // second time.
        if (!(copy->flagWord & Flags::SpawnedCopy) || !Objects::IsLive(copy) || !InObjectList(world, copy))
            continue;
        world.RemoveObject(copy);
        // headerId is checked against SlotCount before it indexes the slots. The slot must still
        // hold this very copy, or the volume of another object under the same id would be removed.
        if (world.broadphase.enabled && copy->headerId < Broadphase::SlotCount &&
            world.broadphase.slots[copy->headerId] == copy)
            Broadphase::RemoveVolume(world, *copy);
        // A copy's home world can differ from the world being reset. It is taken out of that list
        // and broad phase too, so that neither world keeps a pointer to it after DestroyObject.
        vur::ziz::WorldContainer* home = copy->homeWorld;
        if (home && home != &world && IsWorldAlive(home)) {
            if (InObjectList(*home, copy))
                home->RemoveObject(copy);
            if (home->broadphase.enabled && copy->headerId < Broadphase::SlotCount &&
                home->broadphase.slots[copy->headerId] == copy)
                Broadphase::RemoveVolume(*home, *copy);
        }
        DestroyObject(copy, 0);
    }
}

// With the broad phase disabled nothing changes, objectsChanged included.
void EmptyBroadphase(vur::ziz::WorldContainer& world) {
    if (!world.broadphase.enabled)
        return;
    Broadphase::Reset(world.broadphase);
    world.objectsChanged = 1;
}

// Runs for the length of the scope with the main-loop-running flag set; the old value comes back.
class MainLoopRunning {
public:
    // The old value is kept instead of assuming false, so scopes can nest; the destructor restores
    // it on an exception too.
    MainLoopRunning() : kept_(Core::App().mainLoopRunning) { Core::App().mainLoopRunning = true; }
    ~MainLoopRunning() { Core::App().mainLoopRunning = kept_; }
    MainLoopRunning(const MainLoopRunning&) = delete;
    MainLoopRunning& operator=(const MainLoopRunning&) = delete;

private:
    bool kept_;
};

// Walks the slots by index and reads the size again each round, because an event handler may
// change the slot list and an iterator would then be invalid. Only scripted objects get the event,
// but with event 4 each visited object that is still live afterwards is registered for rewind,
// scripted or not.
void SendToSessionWorlds(std::int32_t event) {
    const std::vector<SessionSlot>& slots = Session().slots;
    for (std::size_t s = 0; s < slots.size(); ++s) {
        vur::ziz::WorldContainer* world = Containers::FromToken(slots[s].worldToken);
        if (!IsWorldAlive(world))
            continue;
        ForEachLiveListedObject(world, [event](GameObject* object) {
            if (object->flagWord & Flags::Scripted)
                AI::SendObjectEvent(object, event, false);
            if (event == 4 && Objects::LivePointer(object)) // the handler may have freed it
                Rewind::RegisterObject(object);
        });
    }
}

} // namespace

// Accepts a token lookup that found no world: the liveness test returns before anything is
// touched.
void ResetWorldForRestart(vur::ziz::WorldContainer* world) {
    if (!IsWorldAlive(world))
        return;
    LoadJournal::Note("reset world");
    Debug::ForgetWorld(world);
    Core::App().timeScale = 1.0f;
    world->viewBytes = {};
    AI::Designated.slot[0] = 0;
    AI::Designated.slot[1] = 0;
    Session().broadphaseRefresh = true;
    AI::ClearCurrentObjectRegisters();

    world->ClearContacts();
    // Dropped before ResetObjects, which may destroy the spawned copy that the camera points at.
    world->view.cameraObject = nullptr;
    ResetObjects(*world);
    // ResetObjects returns early when the world goes away during the resets, so the pointer must
    // be tested again before it is used below.
    if (!IsWorldAlive(world))
        return;

    Navigation::PrepareNavigation(world->navigation, world->navigationGrids);
    for (auto& nodes : world->nodeLists)
        vur::ziz::RenderManagerNode::ClearList(nodes);
    // Comes after ResetObjects, which still compares the broad phase's slots with each copy to
    // remove its volume.
    EmptyBroadphase(*world);
    Audio::Session::StopAllSounds();
    if (Audio::Session::HasScheduler()) {
        // The existing record is overwritten with default values, so pointers to it stay valid.
        if (Audio::Session::FirstGameMusic* music = Audio::Session::FirstGameMusic::Current())
            *music = Audio::Session::FirstGameMusic{};
        FX::SoundSlots::Current().Free();
        Audio::Session::ClearVoiceQueue();
    }
    AI::Natives::BlendValue::Current().Settle();
}

void ResetWorldSession() {
    LoadJournal::Note("finish streamed load");
    FinishStreamedLoad();
    Rewind::ResetHistory();
    Streaming::ForgetCachedZone();
    SessionState& session = Session();
    if (session.worldScriptInstance)
        AI::ResetInstanceVariables(session.worldScriptInstance, false, session.worldScriptInstance);
    PersistentState::RevertAll();

    // The count is taken once, so slots added during the resets are not visited; the second test
    // covers a list that shrinks. With 3 slots cut to 2 after i = 1, i = 2 fails 2 < 2 and the
    // loop ends.
    const std::size_t count = session.slots.size();
    for (std::size_t i = 0; i < count && i < session.slots.size(); ++i)
        ResetWorldForRestart(Containers::FromToken(session.slots[i].worldToken));
    AI::Media::ResetMedia(nullptr);
    // When the main loop is not running, this function sends no activation events.
    if (Core::App().mainLoopRunning)
        RunActivationEvents();
    // The first running step after a reset starts the current world's chariot race again.
    session.firstStepPending = true;
    Core::App().worldDrawn = false;
}

// Does nothing unless a deferred activation or a world reset was requested. It reads both requests
// without clearing them.
void RunActivationEvents() {
    SessionState& session = Session();
    if (!session.deferredActivationRequested && !Core::App().worldResetRequested)
        return;
    LoadJournal::Note("activation events");
    AI::LinkLoadedFunctions();
    AI::PendingReferences::Clear();
    MainLoopRunning running;
    // Two full passes, so each session world has been sent event 5 before the first object hears
    // event 4.
    SendToSessionWorlds(5);
    SendToSessionWorlds(4);
}

} // namespace Engine::World
