// What scripts do with effect sets: find a child's controller, play and stop timelines, start an emitter
// entry directly, and ask whether a timeline plays.
#include "fx/effectsets/Controller.h"
#include "fx/effectsets/VisualElements.h"
#include "world/components/framework/Modifier.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <cmath>

namespace Engine::FX {
namespace {

// Lets scripts reach the kind-47 controllers on an object or its children and steer their
// timelines. Starts are requests that the next Update carries out, while a stop takes effect at
// once on the timeline and the entries its keys link to. Timelines and emitters are found by id,
// and the first match counts.
constexpr std::uint32_t EffectSetKind = 47;

} // namespace

namespace EffectSets {

Timeline* Controller::FindTimeline(std::int32_t timelineId) {
    for (Timeline& t : timelines)
        if (t.id == static_cast<std::uint32_t>(timelineId))
            return &t;
    return nullptr;
}

// Stores the wanted play time and requests a start, which also restarts a timeline that is already
// running. UpdateTimelines works out the rate from it later.
void Controller::PlayTimeline(std::int32_t timelineId, float playDuration) {
    const std::shared_ptr<Controller> keep = weak_from_this().lock();
    Timeline* t = FindTimeline(timelineId);
    if (!t || !std::isfinite(playDuration))
        return;
    // Refuses a play time whose rate would overflow, since that rate is handed on to the entries.
    if (playDuration > ShortestRun && !std::isfinite(t->length / playDuration))
        return;
    t->playDuration = playDuration;
    t->startRequested = 1;
}

void Controller::StopTimeline(Timeline& t) {
    const std::shared_ptr<Controller> keep = weak_from_this().lock();
    t.active = 0;
    t.startRequested = 0;
    t.running = 0;
    for (const TimelineKey& key : t.tracks[0]) {
        // The index means something only for a linked key, so linked is tested first.
        if (!key.linked || key.entryIndex >= emitters.size())
            continue;
        EmitterEntry& e = emitters[key.entryIndex];
        // Forgetting the id lets an emission marked for retirement run out, as a later Start will
        // not remove it.
        e.Stop(true);
        e.startRequested = 0;
        e.running = 0;
    }
    for (const TimelineKey& key : t.tracks[1]) {
        if (!key.linked || key.entryIndex >= elements.size())
            continue;
        // The element keeps the alpha it has now; putting back the captured value is left to
        // Reset.
        elements[key.entryIndex].running = 0;
        elements[key.entryIndex].startRequested = 0;
    }
    for (const TimelineKey& key : t.tracks[2]) {
        if (!key.linked || key.entryIndex >= spawns.size())
            continue;
        SpawnEntry& s = spawns[key.entryIndex];
        s.startRequested = 0;
        s.running = 0;
        DestroySpawned(s.spawnedToken);
    }
}

// The entry runs at normal speed with whatever duration it already holds, usually the one from the
// last key that fired.
void Controller::StartEmitter(std::int32_t emitterId) {
    for (EmitterEntry& e : emitters)
        if (e.id == static_cast<std::uint32_t>(emitterId)) {
            e.startRequested = 1;
            e.rate = 1.0f;
            return;
        }
}

bool Controller::IsTimelinePlaying(std::int32_t timelineId) const {
    for (const Timeline& t : timelines)
        if (t.id == static_cast<std::uint32_t>(timelineId))
            return t.active && t.running;
    return false;
}

} // namespace EffectSets

EffectSets::Controller* FindEffectControllers(vur::ziz::GameObject* object, std::uint32_t slot) {
    vur::ziz::GameObject* root = EffectRoot(object);
    // Only the low byte selects the child: 0x105 looks for slot 5.
    vur::ziz::GameObject* child =
        root ? root->FindChildBySlot(static_cast<std::uint8_t>(slot & 0xFFu)) : nullptr;
    if (!child || child->modifiers.empty())
        return nullptr;
    EffectSets::Controller* found = nullptr;
    for (World::Components::Modifier* m : child->modifiers)
        if (m && m->kind == EffectSetKind && m->payload)
            found = World::Components::PayloadAs<EffectSets::Controller>(*m);
    return found;
}

void SetEffectTimelinesActive(vur::ziz::GameObject* object, std::int32_t timelineId, bool start) {
    if (!object || object->modifiers.empty() || timelineId < 0)
        return;
    // Shared pointers are collected first so that the controllers, and this list, outlast changes
    // to the object's modifiers while timelines are stopped.
    std::vector<std::shared_ptr<EffectSets::Controller>> controllers;
    for (World::Components::Modifier* m : object->modifiers)
        if (m && m->kind == EffectSetKind && m->payload)
            controllers.push_back(std::static_pointer_cast<EffectSets::Controller>(m->payload));
    for (const auto& controller : controllers) {
        if (!World::Objects::LivePointer(object))
            return;
        EffectSets::Timeline* t = controller->FindTimeline(timelineId);
        if (!t)
            return;
        if (!start)
            controller->StopTimeline(*t);
        else if (!t->running)
            t->startRequested = 1;
    }
}

} // namespace Engine::FX
