/*
 * Works in two steps around a run of the instance's tracks. Before the run, the hook recognises
 * the script and remembers the entry block and the listening object in an observation. Afterwards
 * Notify compares track 2 with that block and, on a match, frees the object's entries for the two
 * events.
 */
#include "ai/hooks/SpeedKillTutorialHook.h"

#include "ai/code/LoadedResources.h"
#include "ai/hooks/HookTerms.h"
#include "ai/instances/Instance.h"
#include "ai/objects/ObjectEvents.h"
#include "world/objects/GameObject.h"

namespace Engine::AI::Hooks {
namespace {

constexpr std::uint32_t TutorialScript = 0x66038DDF;
constexpr std::uint32_t TutorialTrack4 = 0x66038DE9;
constexpr std::uint32_t EntryBlock = 0x4E00156B;
constexpr std::uint32_t Event10Key = 0x4E001567;
constexpr std::uint32_t Event11Key = 0x4E001568;

} // namespace

std::unique_ptr<Observation> CaldrethSpeedKillTutorialHook::ObserveTrackRun(Instance& instance) const {
    if (instance.listeners.empty() || !ModelIs(&instance, TutorialScript) ||
        !IsResource(instance.tracks[4], TutorialTrack4))
        return nullptr;
    // A block that isn't loaded can't be on a track, so there is nothing to observe.
    const void* entry = LoadedResource(EntryBlock);
    if (!entry)
        return nullptr;
    for (const Listener& listener : instance.listeners) {
        if (listener.eventIndex != 11 || listener.handlerKey != Event11Key)
            continue;
        vur::ziz::GameObject* object = ListenerObject(listener);
        // The object must also point back to this instance; a listener that belongs to another
        // instance's object is passed over.
        if (object && object->aiInstance == &instance)
            return std::make_unique<TutorialEntryObservation>(entry, object, listener.objectToken);
    }
    return nullptr;
}

void TutorialEntryObservation::Notify(Instance& instance) {
    if (instance.tracks[2] != entryBlock_)
        return;
    // The remembered object is only compared and never followed, and its token must match as well,
    // so another object at the same address doesn't count. Setting the key to 0 frees the entry
    // without moving the others in the list.
    for (Listener& listener : instance.listeners)
        if (listener.object == object_ && listener.objectToken == objectToken_ &&
            ((listener.eventIndex == 10 && listener.handlerKey == Event10Key) ||
             (listener.eventIndex == 11 && listener.handlerKey == Event11Key)))
            listener.handlerKey = 0;
}

} // namespace Engine::AI::Hooks
