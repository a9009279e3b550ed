/*
 * Keeps the state map of the streamed worlds in step with the keys the game wants, and takes down
 * the worlds that drop out. DiffWorldSets compares the wanted keys with the map, filling
 * worldsToLoad and marking entries as leaving; CommitWantedWorlds then makes the wanted set the
 * committed one. A marked world goes in a later DiffWorldSets or in UnloadMarkedWorlds. The
 * background flag picks the set that keeps a world: the committed one while it is on, otherwise
 * the wanted one.
 */
#include "core/AppState.h"
#include "core/LoadHooks.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectDestruction.h"
#include "world/packs/PackState.h"
#include "world/packs/WorldRegistration.h"
#include "world/spatial/Broadphase.h"
#include "world/streaming/Streaming.h"
#include "world/streaming/WorldStreamer.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace Engine::World::Streaming {

namespace {

constexpr std::uint32_t StateLive = 1;
constexpr std::uint32_t StateLeaving = 3;
constexpr int TeardownHandBacks = 4;

// On the loader thread, while the game may go on, yields when the slice is over.
void YieldDuringUnload(WorldStreamer& streamer) {
    if (!OnLoaderThread())
        return;
    // While FinishLoading has urgent set, an unload yields only if loadingActive is set.
    if (!Core::App().loadingActive && !(streamer.background.load() && !streamer.urgent))
        return;
    YieldIfOverBudget(streamer);
}

void RemoveSpawnedCopies(vur::ziz::WorldContainer* superWorld) {
    if (!superWorld)
        return;
    // The loop walks a copy because its body removes objects from the live list.
    for (const vur::ziz::ObjectEntry entry : std::vector<vur::ziz::ObjectEntry>(superWorld->objects)) {
        if (!entry.IsValid() || !(entry.object->flagWord & 0x20000))
            continue;
        vur::ziz::GameObject* object = entry.object;
        // An earlier round may have taken this object out of the live list, so that list is
        // searched again before anything is destroyed.
        const bool listed =
            std::any_of(superWorld->objects.begin(), superWorld->objects.end(),
                        [object](const vur::ziz::ObjectEntry& e) { return e.object == object; });
        if (!listed)
            continue;
        superWorld->RemoveObject(object);
        Broadphase::RemoveVolume(*superWorld, *object);
        if (object->homeWorld && object->homeWorld != superWorld)
            object->homeWorld->RemoveObject(object);
        DestroyObject(object, 0);
    }
}

} // namespace

bool WorldStreamer::IsWanted(std::uint32_t key) const {
    const std::set<std::uint32_t>& set = background.load() ? committedWorlds : wantedWorlds;
    return set.count(key) != 0;
}

bool WorldStreamer::UnloadWorldByKey(std::uint32_t key) {
    if (!KeyResolves(key))
        return false;
    // A key that resolves but has no loaded world still counts as success, so DiffWorldSets can
    // erase its entry.
    if (vur::ziz::WorldContainer* world = LoadedWorldOf(key)) {
        DetachWorld(world);
        UnloadPackWorld(world);
        PackBudgetCheck();
    }
    return true;
}

void WorldStreamer::MarkUnselectedSpecialWorlds(std::int32_t mode) {
    for (const std::uint32_t key : {SpecialWorldA, SpecialWorldB}) {
        if (SpecialWorldSelected(key, mode))
            continue;
        // Uses find so that a special world without an entry does not gain one.
        const auto found = worldStates.find(key);
        if (found != worldStates.end())
            found->second = StateLeaving;
    }
}

void WorldStreamer::DiffWorldSets() {
    worldsToLoad.clear();
    auto wanted = wantedWorlds.begin();
    auto entry = worldStates.begin();
    // Both containers are sorted by key, so one merge walk is enough. With background off, wanted
    // {2, 5} and states {2:3, 3:1, 7:1}: 2 returns to live, 3 is marked, 5 goes to worldsToLoad,
    // and the loop after the walk marks 7.
    while (wanted != wantedWorlds.end() && entry != worldStates.end()) {
        if (*wanted == entry->first) {
            if (entry->second == StateLeaving)
                entry->second = StateLive;
            ++wanted;
            ++entry;
        } else if (*wanted < entry->first) {
            worldsToLoad.insert(*wanted);
            ++wanted;
        } else if (entry->second == StateLive) {
            if (!IsWanted(entry->first)) {
                entry->second = StateLeaving;
                NotifyWorldUnload(entry->first);
            }
            ++entry;
        } else if (entry->second == StateLeaving && UnloadWorldByKey(entry->first)) {
            entry = worldStates.erase(entry);
        } else {
            // An entry in state 0, or a leaving one whose key does not resolve, stays in the map.
            ++entry;
        }
    }
    worldsToLoad.insert(wanted, wantedWorlds.end());
    const std::set<std::uint32_t>& kept = background.load() ? committedWorlds : wantedWorlds;
    for (; entry != worldStates.end(); ++entry) {
        if (kept.count(entry->first) != 0)
            continue;
        entry->second = StateLeaving;
        NotifyWorldUnload(entry->first);
    }
}

void WorldStreamer::CommitWantedWorlds(bool notify) {
    std::set<std::uint32_t> old = std::move(committedWorlds);
    committedWorlds = wantedWorlds;
    // This is a copy because old is still needed for the difference. With committed {1, 2} and
    // wanted {2, 3}, leaving becomes {1}.
    wantedWorlds = old;
    std::vector<std::uint32_t> leaving;
    std::set_difference(old.begin(), old.end(), committedWorlds.begin(), committedWorlds.end(),
                        std::back_inserter(leaving));
    if (notify) {
        for (const std::uint32_t key : leaving)
            NotifyWorldUnload(key);
    } else {
        for (const std::uint32_t key : leaving) {
            const auto found = worldStates.find(key);
            if (found != worldStates.end())
                found->second = StateLeaving;
        }
        // Only this branch empties wantedWorlds; after a notifying commit it holds the formerly
        // committed keys.
        wantedWorlds.clear();
        UnloadMarkedWorlds(false);
    }
    for (const std::uint32_t key : committedWorlds)
        if (vur::ziz::WorldContainer* world = LoadedWorldOf(key))
            for (const vur::ziz::ObjectEntry& entry : world->objects)
                if (entry.IsValid())
                    entry.object->state.active = 1;
    Session().deferredActivationRequested = true;
}

void WorldStreamer::UnloadMarkedWorlds(bool all) {
    std::vector<std::uint32_t> keys;
    for (const auto& [key, state] : worldStates)
        if (all || state == StateLeaving)
            keys.push_back(key);
    // Every marked world that is loaded is detached before the first one is torn down. The second
    // loop looks each world up again by key, since the main thread may run during the yields.
    for (const std::uint32_t key : keys) {
        if (KeyResolves(key))
            if (vur::ziz::WorldContainer* world = LoadedWorldOf(key))
                DetachWorld(world);
        YieldDuringUnload(*this);
    }
    if (background.load() && !urgent && OnLoaderThread()) {
        // The main thread completes four handoffs before the worlds are torn down.
        for (int i = 0; i < TeardownHandBacks; ++i)
            Yield(*this);
    }
    std::size_t done = 0;
    for (const std::uint32_t key : keys) {
        if (!KeyResolves(key))
            continue;
        if (vur::ziz::WorldContainer* world = LoadedWorldOf(key)) {
            YieldDuringUnload(*this);
            UnloadPackWorld(world);
            YieldDuringUnload(*this);
        }
        worldStates.erase(key);
        ++done;
        // With four keys the reports are 0.0875, 0.125, 0.1625 and 0.20. Unresolved keys stay in
        // the map and are not counted in done, so the last report is then below 0.20.
        Core::LoadingScreen::ReportProgress(0.05f + 0.15f * static_cast<float>(done) /
                                                        static_cast<float>(keys.size()));
    }
    if (!background.load())
        RemoveSpawnedCopies(Session().superWorld);
}

} // namespace Engine::World::Streaming
