/*
 * Lets a world's script load further worlds and find them again through the session's slot list.
 * Arguments come off the script stack last one first, results are pushed back, and a native ends
 * by returning the next node or a status that stops the run. LoadWorldPackSlot loads, prepares and
 * registers a world; the other slot natives reach it later through the token its slot holds.
 * LoadWorld brings in the next world behind the loading screen, together with the object whose key
 * SetPendingObjectKey stored, so that key has to be set before the load.
 */
#include "ai/natives/gamestate/WorldSessionNatives.h"
#include "ai/natives/gamestate/GameStateNativeRows.h"

#include "ai/machine/HandlerTables.h"
#include "ai/machine/IdMap.h"
#include "ai/machine/Registers.h"
#include "ai/machine/StackAccess.h"
#include "archive/MainArchive.h"
#include "archive/ResourceKeys.h"
#include "core/LoadHooks.h"
#include "core/Log.h"
#include "navigation/GridResources.h"
#include "navigation/NetworkResources.h"
#include "navigation/WorldNavigation.h"
#include "render/ObjectVisual.h"
#include "render/WorldWarmUp.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"
#include "world/containers/Containers.h"
#include "world/containers/CurrentWorld.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/decode/GameObjectDecoder.h"
#include "world/decode/WorldResource.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectInitialisation.h"
#include "world/objects/ObjectRegistry.h"
#include "world/packs/SessionRequests.h"
#include "world/packs/WorldListPack.h"
#include "world/packs/WorldPacks.h"
#include "world/packs/WorldRegistration.h"
#include "world/streaming/Streaming.h"
#include "world/streaming/StreamingFlags.h"
#include "world/streaming/WorldStreamer.h"
#include "world/view/WorldTextures.h"

#include <vector>

namespace Engine::AI::Natives {

namespace {

namespace Res = Resource;
using World::Session;

// As the key given to 8000, this value asks for a free slot index and loads nothing.
constexpr std::uint32_t FreeSlotKey = 0xFFFFFFFFu;
constexpr std::uint32_t PendingObjectPack = 0x160010DAu;
// 8 ms for each warm-up slice in LoadWorld; the loading screen is pumped between slices.
constexpr std::uint64_t WarmUpBudgetNs = 8'000'000;
// Bit of an object's headerFlags; LoadSlotWorld leaves objects that carry it alone, so they are
// not initialised a second time.
constexpr std::uint8_t AddedToWorld = 0x04;

Node* Next(Node* node) {
    return node + 1;
}

// A slot is free while its worldToken is 0. Gives -1 when every slot is taken, which the callers
// push or replace themselves.
std::int32_t FirstFreeSlot() {
    const std::vector<World::SessionSlot>& slots = Session().slots;
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].worldToken == 0)
            return static_cast<std::int32_t>(i);
    return -1;
}

// Free slots hold token 0, so the test for 0 keeps a null token from matching the first free slot.
// Gives -1 for a token no slot holds.
std::int32_t SlotOfToken(std::uint32_t token) {
    const std::vector<World::SessionSlot>& slots = Session().slots;
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (token != 0 && slots[i].worldToken == token)
            return static_cast<std::int32_t>(i);
    return -1;
}

// The world of a slot; null for an index outside the list or a slot without a world.
vur::ziz::WorldContainer* SlotWorld(std::int32_t slot) {
    const std::vector<World::SessionSlot>& slots = Session().slots;
    if (slot < 0 || static_cast<std::size_t>(slot) >= slots.size())
        return nullptr;
    // The slot keeps a token and no pointer, so the world is looked up on each call and passed on
    // only while the container registry still counts it as live.
    vur::ziz::WorldContainer* world =
        World::Containers::FromToken(slots[static_cast<std::size_t>(slot)].worldToken);
    return World::Containers::IsLive(world) ? world : nullptr;
}

// Loads a world that the loader does not hold yet; its objects are initialised in it.
vur::ziz::WorldContainer* LoadSlotWorld(Res::GameResourceLoader& loader, std::uint32_t key) {
    vur::ziz::WorldContainer* world = nullptr;
    // The request keeps the address of the local pointer and Resolve fills it, so both calls must
    // happen before this function returns. A load that fails leaves the pointer null.
    Res::Requests::Enqueue(key, &world, Res::LoadWorldResource, Res::Requests::CacheAndLoad);
    Res::Requests::Resolve(loader);
    if (!world)
        return nullptr;
    // The loop runs over a copy of the object list, so initialising an object may add to or remove
    // from world->objects without upsetting the iteration.
    for (const vur::ziz::ObjectEntry entry : std::vector<vur::ziz::ObjectEntry>(world->objects)) {
        if (!entry.IsValid() || (entry.object->headerFlags & AddedToWorld))
            continue;
        // Set again before each object, so every initialisation starts with this world as the
        // current one, whatever the previous object did to the session. It stays current after the
        // loop if at least one object was initialised.
        Session().currentWorld = world;
        World::InitializeLoadedObject(world, entry.object, 1, 1);
    }
    World::ResolveWorldTextures(loader, *world);
    return world;
}

// The object a script named for the next world load: loaded from its own pack and added to its world.
void LoadPendingObject(vur::ziz::WorldContainer* loadedWorld) {
    const std::uint32_t key = World::PendingObjectKey();
    // Cleared before any of the checks, so one request serves one load at most: a key that is
    // already loaded or cannot be loaded is dropped and not tried again at the next world load.
    World::PendingObjectKey() = 0;
    Res::GameResourceLoader* loader = Res::GameResourceLoader::Instance();
    if (key == 0 || !loader || loader->FindLoaded(loader->ResolveKey(key)))
        return;
    if (loader->OpenPack(Res::NormalizeKey(PendingObjectPack)))
        Res::PackOpened() = true;
    vur::ziz::GameObject* object = nullptr;
    try {
        Res::Requests::Enqueue(key, &object, Res::LoadGameObject, Res::Requests::CacheAndLoad);
        Res::Requests::Resolve(*loader);
    } catch (...) {
        // The pack opened above is closed on the error path too, before the exception goes on to
        // the caller.
        loader->EndLoad();
        throw;
    }
    if (object) {
        vur::ziz::WorldContainer* target = nullptr;
        // The world list entry decides the target: its first key names the world the object
        // belongs to, and that world must already be loaded to be used.
        if (const std::vector<std::uint32_t>* entry = vur::Archive::FindWorldListEntry(key);
            entry && !entry->empty()) {
            target = World::LoadedWorldOf(entry->front());
        } else {
            // Without an entry the object's key names a world list in its own pack; the object pack is
            // taken up again afterwards.
            loader->EndLoad();
            loader->BeginLoad(key);
            const std::uint32_t world = World::FindWorldKeyInList(key);
            loader->EndLoad();
            loader->BeginLoad(PendingObjectPack);
            if (world != World::NoListedWorld)
                target = World::LoadedWorldOf(world);
        }
        // An object whose own world is unknown or not loaded goes into the world that was just
        // loaded. If that is null too, the object joins no world here.
        if (!target)
            target = loadedWorld;
        if (target) {
            World::InitializeLoadedObject(target, object, 1, 0);
            target->AddObject(object, true);
            object->homeWorld = target;
            // The object's home lies elsewhere, so it also enters the world just loaded. Example:
            // with home A and loaded world B, A lists it through AddObject, homeWorld is A, and B
            // receives it through EnterObject.
            if (loadedWorld && loadedWorld != target) {
                loadedWorld->EnterObject(object);
                World::ResolveWorldTextures(*loader, *target);
            }
        }
    }
    // Closes the object pack on the normal path. The branch without a list entry opens that pack
    // again for this reason, so one EndLoad fits both ways through.
    loader->EndLoad();
}

// The nesting of script world loads: the outermost resets and completes the progress.
int& LoadDepth() {
    static int depth = 0;
    return depth;
}

// Chooses the way a pack is loaded and gives the resulting world. The first pack goes through
// LoadWorldPack even when a streamer exists; later ones go to the current streamer if there is
// one, and the answer is then its superWorld.
vur::ziz::WorldContainer* LoadPack(std::uint32_t key) {
    if (World::Streaming::FirstPackPending()) {
        // Cleared before the load, so a load nested inside this one no longer counts as the first.
        World::Streaming::FirstPackPending() = false;
        World::LoadWorldPack(key, false);
        return World::LastPackWorld();
    }
    if (World::Streaming::WorldStreamer* streamer = World::Streaming::CurrentStreamer()) {
        streamer->LoadPackBlocking(key);
        return streamer->superWorld;
    }
    World::LoadWorldPack(key, false);
    return World::LastPackWorld();
}

} // namespace

// Pushes the slot of the world named by the key, loading and registering it when needed. Where no
// world comes of it, the first free slot is pushed instead, or -1 when the list is full.
Node* LoadWorldPackSlot(Node* node) {
    const auto key = static_cast<std::uint32_t>(TakeInt());
    if (key == FreeSlotKey) {
        PushInt(FirstFreeSlot());
        return Next(node);
    }
    vur::ziz::WorldContainer* world = nullptr;
    if (Res::GameResourceLoader* loader = Res::GameResourceLoader::Instance()) {
        // A world that is already loaded is used as it is. LoadSlotWorld runs only if the loader
        // does not hold the key either, so a key held as something other than a loaded world ends
        // in the free-slot answer below.
        world = World::LoadedWorldOf(key);
        if (!world && !loader->FindLoaded(loader->ResolveKey(key)))
            world = LoadSlotWorld(*loader, key);
    }
    if (!world) {
        PushInt(FirstFreeSlot());
        return Next(node);
    }
    Session().deferredActivationRequested = true;
    Navigation::PrepareNavigation(world->navigation, world->navigationGrids);
    const std::uint32_t token = World::Containers::TokenOf(world);
    // A world keeps the slot it has: a second call with the same key finds its token and does not
    // register it again.
    if (SlotOfToken(token) < 0)
        World::RegisterSessionSlot(world);
    // Looked up again because the registration chose the slot. If the world got none, this pushes
    // -1.
    PushInt(SlotOfToken(token));
    return Next(node);
}

// Switches a slot on and picks the world to view. An index outside the list changes nothing, not
// even the view.
Node* ActivateWorldSlot(Node* node) {
    const std::int32_t slot = TakeInt();
    std::vector<World::SessionSlot>& slots = Session().slots;
    if (slot < 0 || static_cast<std::size_t>(slot) >= slots.size())
        return Next(node);
    slots[static_cast<std::size_t>(slot)].active = 1;
    vur::ziz::WorldContainer* bound = nullptr;
    // The search starts at the given slot and goes upwards only. Example: slot 1 is switched on
    // but has no live world, slot 2 is off and slot 3 is on with one; the view becomes slot 3's
    // world. Slot 0 is not considered, and without a match viewWorld becomes null.
    for (std::size_t i = static_cast<std::size_t>(slot); i < slots.size() && !bound; ++i)
        if (slots[i].active)
            bound = SlotWorld(static_cast<std::int32_t>(i));
    Session().viewWorld = bound;
    return Next(node);
}

// Clears the active mark only. The slot keeps its world and viewWorld stays as it was; the mark
// counts the next time ActivateWorldSlot searches.
Node* DeactivateWorldSlot(Node* node) {
    const std::int32_t slot = TakeInt();
    std::vector<World::SessionSlot>& slots = Session().slots;
    if (slot >= 0 && static_cast<std::size_t>(slot) < slots.size())
        slots[static_cast<std::size_t>(slot)].active = 0;
    return Next(node);
}

Node* GetSlotObjectToken(Node* node) {
    // The index was pushed last and so comes off first, then the slot. Both are taken before any
    // check, which keeps the stack balanced for bad input.
    const std::int32_t index = TakeInt();
    const std::int32_t slot = TakeInt();
    std::uint32_t token = 0;
    const vur::ziz::WorldContainer* world = SlotWorld(slot);
    if (world && index >= 0 && static_cast<std::size_t>(index) < world->objects.size()) {
        const vur::ziz::ObjectEntry& entry = world->objects[static_cast<std::size_t>(index)];
        // A tagged entry answers 1 and its pointer is not read. Otherwise the answer is the
        // object's token, or 0 for an empty entry.
        token = entry.IsTagged() ? 1 : entry.object ? World::Objects::TokenOf(entry.object) : 0;
    }
    PushInt(static_cast<std::int32_t>(token));
    return Next(node);
}

void ClearScriptReferences(vur::ziz::WorldContainer* world) {
    if (!world)
        return;
    for (const vur::ziz::ObjectEntry& entry : world->objects) {
        vur::ziz::GameObject* o = entry.IsTagged() ? nullptr : entry.object;
        if (!o)
            continue;
        // The flag bits say which part of the object may be read. An object with both flags has
        // both link sets cleared.
        if ((o->flagWord & vur::ziz::ObjectFlags::Visual) && o->visual)
            o->visual->links.ClearScriptSet();
        if (o->flagWord & vur::ziz::ObjectFlags::Animated)
            o->animation.transition.links.ClearScriptSet();
    }
}

// Loads the next world and pushes 0 whatever the outcome. Loads can nest, so the depth decides
// which call resets and completes the progress.
Node* LoadWorld(Node* node) {
    const auto key = static_cast<std::uint32_t>(TakeInt());
    // With a streamer present, a load asked for during a streaming operation is refused: the key
    // is consumed, 0 is pushed and the script goes on.
    if (World::Streaming::InStreamingOperation() && World::Streaming::CurrentStreamer()) {
        PushInt(0);
        return Next(node);
    }
    World::Streaming::OperationGuard guard;
    Core::LoadingScreen::Scope loading;
    int& depth = LoadDepth();
    // The outermost call sees 0 here and leaves the depth at 1; a nested call sees 1 and makes it
    // 2. This is why the test for 1 further down picks out the outermost call.
    if (depth++ == 0)
        Core::LoadingScreen::Data().progress = 0.0f;
    // Its destructor lowers the depth on every way out, exceptions included. Otherwise a failed
    // load would make each later one look nested.
    struct Nesting {
        int& depth;
        ~Nesting() { --depth; }
    } nesting{depth};

    // The object whose script runs this load, by token: tokens are not reused, so a world it leaves
    // cannot hand its address to a new object unnoticed.
    const std::uint32_t runningObject = World::Objects::TokenOf(Regs.currentObject);
    // Must come before LoadPack, while the current world is still the one being left.
    ClearScriptReferences(Session().currentWorld);
    vur::ziz::WorldContainer* world = LoadPack(key);
    // Runs after the pack load because the pending object falls back to the world that load
    // produced.
    LoadPendingObject(world);
    while (Render::WarmUpPipelines(WarmUpBudgetNs))
        Core::LoadingScreen::Pump();
    if (!world)
        Log::ErrorFormatted("world load: key 0x%08X brought no world", key);
    if (depth == 1) {
        Core::LoadingScreen::ReportProgress(1.0f);
        Core::LoadingScreen::Pump();
        // The current world's key (which the chariot-race start compares) and the first running step
        // that follows every outermost load.
        World::SetCurrentWorldKey(world ? key : 0);
        Session().firstStepPending = true;
    }
    PushInt(0);
    // A load that unloaded the running script's own object freed its instance and the code it runs:
    // the run stops here, as it does when a script kills its own object.
    if (runningObject != 0 && !World::Objects::LiveFromToken(runningObject))
        return StatusResult(Status::Halt);
    return Next(node);
}

Node* SetPendingObjectKey(Node* node) {
    World::PendingObjectKey() = static_cast<std::uint32_t>(TakeInt());
    return Next(node);
}

// Only raises the request; the restart itself does not happen here. Abort ends the run, so the
// script does not continue past this call.
Node* RestartWorldSession(Node*) {
    World::RestartRequested() = true;
    return StatusResult(Status::Abort);
}

Node* ActivateSlotObjects(Node* node) {
    const auto mask = static_cast<std::uint32_t>(TakeInt());
    const std::int32_t slot = TakeInt();
    // Negative slots stop here, because the cast to unsigned would turn -1 into 4294967295.
    if (slot >= 0)
        World::RefreshSlotWorldObjects(static_cast<std::uint32_t>(slot), mask);
    return Next(node);
}

// Pushes the slot of the current world or, with no current world, the first free slot.
Node* GetCurrentWorldSlot(Node* node) {
    const auto count = static_cast<std::int32_t>(Session().slots.size());
    const vur::ziz::WorldContainer* current = Session().currentWorld;
    std::int32_t slot = -1;
    if (current)
        slot = SlotOfToken(World::Containers::TokenOf(current));
    else
        slot = FirstFreeSlot();
    // The list's size stands for no slot. Example: with 4 slots and a current world that is in
    // none of them the answer is 4, an index the range checks of the other slot natives turn away.
    PushInt(slot < 0 ? count : slot);
    return Next(node);
}

// The number is kept in the world, not in the slot, so it goes with the world if that is
// registered elsewhere later.
Node* SetSlotWorldNumber(Node* node) {
    const std::int32_t value = TakeInt();
    const std::int32_t slot = TakeInt();
    if (vur::ziz::WorldContainer* world = SlotWorld(slot))
        world->scriptValue = value;
    return Next(node);
}

Node* GetSlotWorldNumber(Node* node) {
    const std::int32_t slot = TakeInt();
    const vur::ziz::WorldContainer* world = SlotWorld(slot);
    PushInt(world ? world->scriptValue : 0);
    return Next(node);
}

// Both values are taken off and dropped. The two calls are still needed, since the script pushed
// two items and the stack must balance.
Node* RecordValuePair(Node* node) {
    TakeInt();
    TakeInt();
    return Next(node);
}

Node* ReturnMinusOne(Node* node) {
    PushInt(-1);
    return Next(node);
}

namespace {

// Pairs each script-visible id with its function. 8027 and 15106 share ReturnMinusOne, so a change
// to it alters both.
constexpr NativeRow WorldSessionTable[] = {
    {8000, AllGames, LoadWorldPackSlot},   {8001, AllGames, ActivateWorldSlot},
    {8002, AllGames, DeactivateWorldSlot}, {8003, AllGames, GetSlotObjectToken},
    {8006, AllGames, LoadWorld},           {8007, AllGames, SetPendingObjectKey},
    {8009, AllGames, RestartWorldSession}, {8011, AllGames, ActivateSlotObjects},
    {8012, AllGames, GetCurrentWorldSlot}, {8015, AllGames, SetSlotWorldNumber},
    {8016, AllGames, GetSlotWorldNumber},  {8024, AllGames, RecordValuePair},
    {8027, AllGames, ReturnMinusOne},      {15106, AllGames, ReturnMinusOne},
};

} // namespace

NativeRows WorldSessionRows() {
    return WorldSessionTable;
}

} // namespace Engine::AI::Natives
