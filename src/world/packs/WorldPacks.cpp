/*
 * Loads a pack of worlds and makes it current, by one of two routes that LoadWorldPack picks. Both
 * turn the key into a set of world keys and a representative, from the archive's world-list entry
 * or else from the list pack, then unload worlds no longer named, load missing ones, and finish
 * with the object pass and the linking of functions. The direct route merges each world right
 * after its load; the streamed route marks loaded worlds with LoadedState and merges them in one
 * later pass. Steps report progress between 0.05 and 0.95.
 */
#include "world/packs/WorldPacks.h"

#include "ai/code/FunctionTable.h"
#include "ai/instances/Instance.h"
#include "ai/machine/ValueTypes.h"
#include "ai/objects/ObjectEvents.h"
#include "archive/MainArchive.h"
#include "archive/ResourceKeys.h"
#include "audio/session/Session.h"
#include "core/LoadHooks.h"
#include "core/Log.h"
#include "core/strings/TextLanguageOrdinal.h"
#include "navigation/GridResources.h"
#include "navigation/NetworkResources.h"
#include "navigation/WorldNavigation.h"
#include "render/WorldWarmUp.h"
#include "resources/GameResourceLoader.h"
#include "resources/textures/TextureStore.h"
#include "world/containers/ObjectLists.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/decode/WorldResource.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/packs/PackState.h"
#include "world/packs/WorldListPack.h"
#include "world/packs/WorldRegistration.h"
#include "world/rewind/Rewind.h"
#include "world/streaming/Streaming.h"
#include "world/streaming/StreamingFlags.h"
#include "world/streaming/WorldStreamer.h"
#include "world/view/WorldTextures.h"
#include "world/view/WorldView.h"

#include <cstdio>
#include <iterator>
#include <set>
#include <vector>

namespace Engine::World {

namespace {

namespace Res = Resource;

constexpr std::uint32_t SpawnedCopy = 0x20000;
constexpr std::uint32_t FeatureBlock = 0x40;
// States in the streamer's world map: LoadedState leaves a world for the merge pass of
// LoadStreamed, LiveState makes that pass skip it.
constexpr std::uint32_t LiveState = 1;
constexpr std::uint32_t LoadedState = 0;

void WarnNoPack(const char* kind, std::uint32_t key) {
    char line[80];
    std::snprintf(line, sizeof line, "%s 0x%08X: no pack (storage 0x%08X)", kind, key,
                  Res::NormalizeKey(key));
    Log::Warn(line);
}

// Begins a load of a key; a key without a pack is warned about (its resources are then read by key).
void BeginPackLoad(Res::GameResourceLoader& loader, const char* kind, std::uint32_t key) {
    if (!loader.BeginLoad(key) || !loader.IsStreaming())
        WarnNoPack(kind, key);
}

void SetProgressRange(float start, float end) {
    Core::LoadingScreen::ThreadLoadHooks& hooks = Core::LoadingScreen::ThreadHooks();
    hooks.rangeStart = start;
    hooks.rangeEnd = end;
    Core::LoadingScreen::ReportProgress(start);
}

bool HoldsLoaded(Res::GameResourceLoader& loader, std::uint32_t identity) {
    return loader.FindLoaded(identity).has_value();
}

// Positions the pack stream at a world's pack. The open-pack keys need the loader's world prefix, which
// no loader has: they are not positioned.
void OpenWorldPack(Res::GameResourceLoader& loader, std::uint32_t key) {
    if (key == Res::PackBaseKeyA || key == Res::PackBaseKeyB || Res::KeyClass(key) == Res::OpenPackClass)
        return;
    // Keys of the language pack class are opened as they stand, others by their storage key.
    // PackOpened is set on success only and is not cleared here on failure.
    const std::uint32_t pack = Res::KeyClass(key) == Res::LanguagePackClass ? key : Res::NormalizeKey(key);
    if (loader.OpenPack(pack))
        Res::PackOpened() = true;
}

// The texture group of the pack's world becomes the current one and is loaded from its language pack.
void LoadPackTextureGroup(Res::GameResourceLoader* loader, const vur::ziz::WorldContainer* packWorld) {
    if (!packWorld)
        return;
    const std::int32_t group = packWorld->textureGroupKey;
    // The current group is replaced even by -1, which stands for no group, so the group of an
    // earlier pack does not linger.
    Res::CurrentTextureGroupKey() = group;
    if (!loader || group == -1)
        return;
    const auto t = static_cast<std::uint32_t>(group);
    const auto language = static_cast<std::uint32_t>(Text::CurrentTextLanguageOrdinal());
    // The pack key holds the language ordinal plus one from bit 20 up, bits 24 to 27 of the group
    // key in bits 16 to 19, and the group's low 16 bits. Language 2 with group 0x03001234 gives
    // 0x300000, 0x30000 and 0x1234, so 0xFD331234. Bits 16 to 23 of the group key do not take
    // part.
    loader->OpenPack(0xFD000000u | ((language * 0x100000u) + 0x100000u) | ((t >> 8) & 0xF0000u) |
                     (t & 0xFFFFu));
    loader->LoadTextureGroup(t);
    loader->EndLoad();
}

void FinishSuperWorld(vur::ziz::WorldContainer* superWorld) {
    SessionState& session = Session();
    session.currentWorld = superWorld;
    session.broadphaseRefresh = true;
    if (!superWorld)
        return;
    superWorld->ClearContacts();
}

void StartRewindRecording() {
    const Rewind::Clock* recorder = Rewind::Current();
    if (!recorder)
        return;
    const int state = recorder->state;
    // Recording starts only from the remaining states; in states 1, 3, 4 and 5 the recorder is
    // left as it is.
    if (state == 1 || (state >= 3 && state <= 5))
        return;
    Rewind::StartRecording();
}

// Reads a ".wol" pack into the set with the loader marked busy for the read; the representative.
std::uint32_t ReadListPack(Res::GameResourceLoader& loader, std::uint32_t key, std::set<std::uint32_t>& keys,
                           bool streamed) {
    bool& busy = WorldListReadActive();
    busy = true;
    try {
        BeginPackLoad(loader, "WOL", key);
        if (streamed)
            Streaming::WaitForArchive();
        const std::uint32_t result = ReadWorldListPack(key, keys);
        if (streamed)
            PackBudgetCheck();
        loader.EndLoad();
        busy = false;
        return result;
    } catch (...) {
        // A failed read also ends the load and clears the busy flag before the exception travels
        // on; otherwise the flag would stay set after the read is over.
        loader.EndLoad();
        busy = false;
        throw;
    }
}

// Loads and merges one world of a direct load; the world, or null.
vur::ziz::WorldContainer* LoadDirectWorld(Res::GameResourceLoader& loader, std::uint32_t key,
                                          vur::ziz::WorldContainer* superWorld) {
    OpenWorldPack(loader, key);
    vur::ziz::WorldContainer* world = nullptr;
    if (SpecialWorldSelected(key, SpecialWorldMode())) {
        world = LoadWorldResource(key);
        if (world) {
            vur::ziz::WorldContainer::MergeWorld(superWorld, world);
            ResolveWorldTextures(loader, *world);
            Render::QueueWorldWarmUp(world);
        }
    }
    loader.EndLoad();
    // Recorded whether or not the world was selected and loaded. LoadDirect uses this set to find
    // the worlds that must leave and to pass over non-representative worlds it has handled before.
    DirectlyLoadedWorlds().insert(key);
    if (Streaming::WorldStreamer* streamer = Streaming::CurrentStreamer()) {
        // Entered as live, not as loaded: a directly loaded world is merged already, and a second
        // MergeWorld by a later streamed load would raise the world count of its objects twice.
        streamer->worldStates[key] = LiveState;
        streamer->committedWorlds.insert(key);
    }
    return world;
}

vur::ziz::WorldContainer* LoadDirect(std::uint32_t key, bool onLoader) {
    SessionState& session = Session();
    Res::GameResourceLoader* loader = Res::GameResourceLoader::Instance();
    // Only a load off the loader thread releases the bound world's textures and empties the
    // function table; a direct load on the loader thread leaves both alone.
    if (!onLoader) {
        session.deferredActivationRequested = true;
        WorldTextureBinding& binding = TextureBinding();
        if (binding.boundWorld) {
            Res::Textures::ReleaseAll();
            binding.boundWorld = nullptr;
        }
        if (Streaming::ClearScriptFunctionsOnNextPack()) {
            AI::ClearFunctionTable();
            // The request holds for one load: cleared here, it lets the next pack keep its script
            // functions.
            Streaming::ClearScriptFunctionsOnNextPack() = false;
        }
    }

    std::set<std::uint32_t> pack;
    std::uint32_t representative = 0;
    const std::vector<std::uint32_t>* entry =
        WorldListsInUse() ? vur::Archive::FindWorldListEntry(key) : nullptr;
    if (entry) {
        pack.insert(entry->begin(), entry->end());
        // The last key of an entry is its representative: {A, B, C} gives C. An empty entry gives
        // 0, meaning none. With neither an entry nor a loader the pack stays empty, so the worlds
        // of earlier direct loads are due to leave.
        representative = entry->empty() ? 0 : entry->back();
    } else if (loader) {
        representative = ReadListPack(*loader, key, pack, false);
    }
    std::set<std::uint32_t> named = pack;
    // The representative counts as named, so the unload step below cannot pick it. Both 0 and
    // NoListedWorld stand for no representative.
    if (representative != 0 && representative != NoListedWorld)
        named.insert(representative);

    // Collected first and unloaded afterwards, because erasing from DirectlyLoadedWorlds during a
    // walk over it would invalidate the iterator in use.
    std::vector<std::uint32_t> leaving;
    for (const std::uint32_t world : DirectlyLoadedWorlds())
        if (named.count(world) == 0)
            leaving.push_back(world);
    SetProgressRange(0.05f, 0.05f);
    for (std::size_t i = 0; i < leaving.size(); ++i) {
        // Unloading moves progress from 0.05 towards 0.2: with four worlds leaving, the third (i =
        // 2) reports 0.05 + 0.15 * 2 / 4 = 0.125.
        Core::LoadingScreen::ReportProgress(0.05f + 0.15f * static_cast<float>(i) /
                                                        static_cast<float>(leaving.size()));
        PackBudgetCheck();
        const std::uint32_t g = leaving[i];
        if (DirectlyLoadedWorlds().count(g) == 0)
            continue;
        if (vur::ziz::WorldContainer* world = LoadedWorldOf(g)) {
            // Detaching must come before the teardown: it takes the world's objects out of the
            // super world, whose lists would otherwise keep entries for objects the teardown
            // destroys.
            Streaming::DetachWorld(world);
            UnloadPackWorld(world);
            DirectlyLoadedWorlds().erase(g);
        }
    }

    vur::ziz::WorldContainer* superWorld = session.superWorld;
    std::vector<std::uint32_t> loads;
    // The set yields the worlds in key order, but the representative is held back and loaded last.
    // MergeWorld copies the view parameters of the world it merges, so a newly loaded
    // representative has the final say over them.
    for (const std::uint32_t world : named)
        if (world != representative)
            loads.push_back(world);
    // One part more than the listed worlds, for the representative. With three other worlds there
    // are 4 parts, and index 1 covers 0.2 + 0.65 / 4 = 0.3625 up to 0.3625 + 0.55 / 4 = 0.5.
    const float parts = static_cast<float>(loads.size() + 1);
    auto placeProgress = [parts](std::size_t index) {
        const float start = 0.2f + 0.65f * static_cast<float>(index) / parts;
        SetProgressRange(start, start + 0.55f / parts);
        PackBudgetCheck();
    };
    for (std::size_t h = 0; h < loads.size() && loader; ++h) {
        placeProgress(h);
        const std::uint32_t o = loads[h];
        const std::uint32_t identity = loader->ResolveKey(o);
        // Besides worlds recorded by earlier direct loads, this passes over keys without an
        // identity and worlds the loader already holds, for instance from a streamed load.
        if (DirectlyLoadedWorlds().count(o) != 0 || identity == NoIdentity || HoldsLoaded(*loader, identity))
            continue;
        LoadDirectWorld(*loader, o, superWorld);
    }
    vur::ziz::WorldContainer* packWorld = nullptr;
    if (loader && !Res::IsNoKey(representative)) {
        placeProgress(loads.size());
        const std::uint32_t identity = loader->ResolveKey(representative);
        if (identity != NoIdentity) {
            // A representative that is already loaded is reused without another merge, so its
            // objects are not counted again. When its key does not resolve, the pack world becomes
            // null.
            packWorld = LoadedWorldOf(representative);
            if (!packWorld && !HoldsLoaded(*loader, identity))
                packWorld = LoadDirectWorld(*loader, representative, superWorld);
        }
    }
    PackWorld() = packWorld;

    SetProgressRange(0.85f, 0.95f);
    PackBudgetCheck();
    if (Audio::Session::HasScheduler())
        Audio::Session::LoadContentBankSet(key, true);
    // Without a representative the player's home world becomes null; MergeWorld fills in a missing
    // home when it merges a world that lists the object.
    if (vur::ziz::GameObject* player = Objects::LiveFromToken(AI::Designated.slot[0]))
        player->homeWorld = packWorld;
    FinishSuperWorld(superWorld);
    if (superWorld)
        superWorld->objectsChanged = 1;
    LoadPackTextureGroup(loader, packWorld);
    TextureBinding().forceRebind = true;
    // The object pass waits until the merges are done: it turns resource keys into object tokens,
    // and a reference to an object that is not loaded yet would become 0xFFFFFFFF.
    RunPackObjectPass(superWorld);
    AI::LinkLoadedFunctions();
    StartRewindRecording();
    session.viewWorld = superWorld;
    if (loader)
        BindWorldTextures();
    if (superWorld) {
        for (const vur::ziz::ObjectEntry& e : superWorld->objects)
            if (e.IsValid())
                e.object->state.active = 1;
        // Only active nodes are walked: the links are measured once the pack's objects are active.
        Navigation::PrepareNavigation(superWorld->navigation, superWorld->navigationGrids);
    }
    return superWorld;
}

// Tells LoadStreamed which freshly loaded worlds get all their objects marked active. Modes 2 and
// 3 match the special world that LoadStreamed keeps in that mode: A in mode 2, where B is dropped,
// and B in mode 3, where A is dropped.
bool MarksSpecialObjects(std::uint32_t key, std::int32_t mode) {
    switch (mode) {
    case 1:
        return key == 0 || key == SpecialWorldA || key == SpecialWorldB;
    case 2:
        return key == SpecialWorldA;
    case 3:
        return key == SpecialWorldB;
    default:
        return key == NoIdentity;
    }
}

vur::ziz::WorldContainer* LoadStreamed(Streaming::WorldStreamer& streamer, std::uint32_t key) {
    Res::GameResourceLoader* loader = Res::GameResourceLoader::Instance();
    const std::int32_t mode = SpecialWorldMode();
    // Emptied first because both branches below only add to the set, and the comparison needs
    // exactly the worlds of this pack.
    streamer.wantedWorlds.clear();
    streamer.MarkUnselectedSpecialWorlds(mode);
    if (const std::vector<std::uint32_t>* entry = vur::Archive::FindWorldListEntry(key)) {
        for (const std::uint32_t world : *entry)
            if (SpecialWorldSelected(world, mode))
                streamer.wantedWorlds.insert(world);
        // Taken from the whole entry, so the representative may be a world the special mode left
        // out. It is then not loaded here, and the pack world is null unless that world is already
        // loaded.
        streamer.packWorld = entry->empty() ? 0 : entry->back();
    } else {
        streamer.packWorld = loader ? ReadListPack(*loader, key, streamer.wantedWorlds, true) : 0;
        // The list reader knows nothing of special worlds and fills the wanted set directly, so
        // the one that does not belong to the mode is removed afterwards.
        if (mode == 2)
            streamer.wantedWorlds.erase(SpecialWorldB);
        else if (mode == 3)
            streamer.wantedWorlds.erase(SpecialWorldA);
    }
    PackBudgetCheck();
    // The comparison needs the finished wanted set; the unload and the list of worlds to load
    // below both build on its result.
    streamer.DiffWorldSets();

    SetProgressRange(0.05f, 0.05f);
    PackBudgetCheck();
    streamer.UnloadMarkedWorlds(false);
    PackBudgetCheck();

    // Copied, so that the loop and its progress shares stay fixed while budget checks let the
    // other thread run. With no worlds to load, parts is 0, but the loop that divides by it does
    // not run.
    const std::vector<std::uint32_t> loads(streamer.worldsToLoad.begin(), streamer.worldsToLoad.end());
    PackBudgetCheck();
    const float parts = static_cast<float>(loads.size());
    vur::ziz::WorldContainer* packWorld = nullptr;
    bool interrupted = false;
    for (std::size_t h = 0; h < loads.size() && loader; ++h) {
        const std::uint32_t o = loads[h];
        const float start = 0.2f + 0.65f * static_cast<float>(h) / parts;
        SetProgressRange(start, start + 0.55f / parts);
        PackBudgetCheck();
        const std::uint32_t identity = loader->ResolveKey(o);
        if (VariantState(o) == 2 || !SpecialWorldSelected(o, mode) || identity == NoIdentity)
            continue;
        vur::ziz::WorldContainer* world = nullptr;
        // For a world the loader already holds, world stays null: its objects are not marked
        // active again, and its state in the map is left as it was.
        if (!HoldsLoaded(*loader, identity)) {
            BeginPackLoad(*loader, "ziz", o);
            Streaming::WaitForArchive();
            world = LoadWorldResource(o);
            PackBudgetCheck();
            if (world) {
                ResolveWorldTextures(*loader, *world);
                Render::QueueWorldWarmUp(world);
            }
            loader->EndLoad();
            PackBudgetCheck();
            // Its objects stay out of the super world until the merge pass below finds this state.
            streamer.worldStates[o] = LoadedState;
        }
        if (o == streamer.packWorld)
            packWorld = world;
        if (world && MarksSpecialObjects(o, mode))
            world->MarkAllActive();
        // If another pack was requested during the load, the remaining worlds are left. Worlds
        // loaded so far are still merged below, but the pack world and the current texture group
        // keep their earlier values.
        if (streamer.requestedPack != key) {
            interrupted = true;
            break;
        }
    }
    if (!interrupted) {
        // The loop skips a representative that was loaded before, so it is looked up by key here.
        if (vur::ziz::WorldContainer* loaded = LoadedWorldOf(streamer.packWorld))
            packWorld = loaded;
        PackWorld() = packWorld;
        if (packWorld) {
            const std::int32_t group = packWorld->textureGroupKey;
            Res::CurrentTextureGroupKey() = group;
            if (group != -1)
                LoadPackTextureGroup(loader, packWorld);
        }
    }

    PackBudgetCheck();
    std::vector<vur::ziz::WorldContainer*> specials;
    for (auto& [world, state] : streamer.worldStates) {
        // A key that does not resolve keeps LoadedState and is tried again by the next streamed
        // load.
        if (state != LoadedState || !KeyResolves(world))
            continue;
        if (vur::ziz::WorldContainer* loaded = LoadedWorldOf(world)) {
            // Only special worlds merged in this pass are collected, so a special world that was
            // live before does not get the events below a second time.
            if ((world == SpecialWorldA || world == SpecialWorldB) && specials.size() < 2)
                specials.push_back(loaded);
            vur::ziz::WorldContainer::MergeWorld(streamer.superWorld, loaded);
        }
        PackBudgetCheck();
        // The reference writes into the map itself. The state turns live even when the lookup
        // found no world, so later passes do not return to the key.
        state = LiveState;
    }
    // While the streamer's background flag is set, live worlds are not entered as committed. The
    // flag is read again for each world, so a change during the walk takes effect at once.
    for (const auto& [world, state] : streamer.worldStates)
        if (!streamer.background.load() && state == LiveState)
            streamer.committedWorlds.insert(world);

    SetProgressRange(0.85f, 0.95f);
    PackBudgetCheck();
    streamer.completedPack = key;
    streamer.urgent = true;
    RunPackObjectPass(streamer.superWorld);
    AI::LinkLoadedFunctions();
    // Handlers may spawn, kill or unload objects and worlds: each walk reads the list as it stands.
    for (vur::ziz::WorldContainer* special : specials)
        for (int event : {5, 4})
            ForEachLiveListedObject(special, [event](vur::ziz::GameObject* object) {
                // The list is walked once per event, so event 5 goes through a special world's
                // objects before event 4 reaches the first of them.
                AI::SendObjectEvent(object, event, false);
            });
    if (streamer.superWorld)
        streamer.superWorld->objectsChanged = 1;
    return streamer.superWorld;
}

// A resource-key reference as a token: the token of the loaded object, 0xFFFFFFFF when the key resolves
// but nothing is loaded for it, the key itself when it does not resolve.
std::uint32_t ReferenceToken(Res::GameResourceLoader* loader, std::uint32_t key) {
    if (!loader)
        return key;
    const std::uint32_t identity = loader->ResolveKey(key);
    if (identity == NoIdentity)
        return key;
    const std::optional<void*> loaded = loader->FindLoaded(identity);
    // A loader entry can exist with a null pointer, so both the entry and its content are tested
    // before the object is used.
    if (!loaded || !*loaded)
        return NoIdentity;
    return Objects::TokenOf(static_cast<const vur::ziz::GameObject*>(*loaded));
}

} // namespace

vur::ziz::WorldContainer* LastPackWorld() {
    return PackWorld();
}

void RunPackObjectPass(vur::ziz::WorldContainer* superWorld) {
    if (!superWorld)
        return;
    Res::GameResourceLoader* loader = Res::GameResourceLoader::Instance();
    // Walks a copy of the list, so a reset that adds or removes objects does not invalidate the
    // iteration.
    for (const vur::ziz::ObjectEntry entry : std::vector<vur::ziz::ObjectEntry>(superWorld->objects)) {
        if (!entry.IsValid())
            continue;
        vur::ziz::GameObject& object = *entry.object;
        // The aiEnabled byte marks an object as done. A second run would take the tokens already
        // written into categoryWords for resource keys and try to resolve them again.
        if (object.animation.aiEnabled || (object.flagWord & SpawnedCopy))
            continue;
        object.animation.aiEnabled = 1;
        object.eventsEnabled = 1;
        AI::ResetObjectAIAndAnimation(&object);
        if (!(object.flagWord & FeatureBlock))
            continue;
        for (std::uint32_t& reference : object.categoryWords)
            if (reference != 0)
                reference = ReferenceToken(loader, reference);
    }
}

vur::ziz::WorldContainer* LoadWorldPack(std::uint32_t key, bool onLoader) {
    // On the loader thread without a streamer the load is direct too, with onLoader still set so
    // that LoadDirect skips its main-thread preparation.
    Streaming::WorldStreamer* streamer = onLoader ? Streaming::CurrentStreamer() : nullptr;
    if (streamer)
        return LoadStreamed(*streamer, key);
    return LoadDirect(key, onLoader);
}

} // namespace Engine::World
