// One step of a controller: emitter entries, element entries, spawn entries, then timelines, each list
// from the front. While the time rewind plays back the step is negative and everything runs backward:
// clocks count down and an entry stops when its clock reaches 0.
#include "fx/effectsets/Controller.h"
#include "fx/effectsets/VisualElements.h"
#include "render/Material.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <bit>

namespace Engine::FX::EffectSets {
namespace {

// Advances a controller by one step and lets timelines request the starts of its entries. Update
// rejects a step whose exponent bits are all ones, which means infinity or NaN, since it would
// spoil the clocks. Timelines come last, so a request they set is picked up by the entry lists on
// the next update. FireTimelineKeys writes startRequested, rate and, for emitters and spawns,
// duration; the entry updates clear the request and then run on their own clocks.
bool NonFinite(float x) {
    return (std::bit_cast<std::uint32_t>(x) & 0x7F800000u) == 0x7F800000u;
}

// Starts an element entry: captures the element's alpha and flag on the first start and shows the
// entry's first alpha (its last when it runs backward or is too short to run).
void StartElement(ElementEntry& e, vur::ziz::GameObject* owner, Render::MaterialLayer* element,
                  bool rewinding) {
    // The original values are captured once; capturing again on a later start would record a value
    // the animation itself had set.
    if (element && !e.valueCaptured) {
        e.capturedAlpha = ElementAlpha(*element);
        e.capturedFlag = ElementFlagSet(*element);
        const bool atEnd = rewinding || e.duration < ShortestRun;
        SetElementAlpha(*element, WrapByte(atEnd ? e.endAlpha : e.startAlpha));
        e.valueCaptured = 1;
        e.running = 0;
        e.elapsed = 0.0f;
    } else {
        e.elapsed = 0.0f;
        e.running = 0;
        // Without an element the entry is left stopped, with its clock at 0.
        if (!element)
            return;
    }
    (void)owner;
    // An entry shorter than ShortestRun does not run; its first start has already shown the end
    // alpha.
    if (e.duration >= ShortestRun) {
        if (rewinding)
            e.elapsed = e.duration;
        e.running = 1;
        // The flag that the far end of this run will set is cleared at the start: forward looks at
        // flagAtRestBackward, backward at flagAtEndForward.
        if (rewinding ? e.flagAtEndForward : e.flagAtRestBackward)
            SetElementFlag(*element, false);
    }
}

void StepElement(ElementEntry& e, Render::MaterialLayer* element, float dt, bool rewinding) {
    e.elapsed = AdvanceClock(e.rate, dt, e.elapsed);
    // Running back to the start restores the captured alpha, not startAlpha, so the element looks
    // as it did before the entry first ran.
    if (rewinding && e.elapsed <= 0.0f) {
        e.running = 0;
        if (element) {
            SetElementAlpha(*element, e.capturedAlpha);
            if (e.flagAtRestBackward)
                SetElementFlag(*element, true);
        }
    } else if (e.elapsed > e.duration) {
        e.running = 0;
        if (element) {
            SetElementAlpha(*element, WrapByte(e.endAlpha));
            if (e.flagAtEndForward)
                SetElementFlag(*element, true);
        }
    } else if (element) {
        // Guards the division when duration is 0.
        const float share = e.duration == 0.0f ? 0.0f : e.elapsed / e.duration;
        const double from = e.startAlpha;
        const double to = e.endAlpha;
        // From 200 to 100 over 4 seconds, 1 second gives a share of 0.25 and an alpha of 175.
        SetElementAlpha(*element, WrapByte(from + double{share} * (to - from)));
        if (rewinding && e.flagAtEndForward)
            SetElementFlag(*element, false);
    }
}

} // namespace

// A start and a clock step are separate branches, so an emitter started here is first advanced on
// the next update. A request to a disabled entry is dropped.
void Controller::UpdateEmitters(float dt, bool rewinding, vur::ziz::GameObject* owner) {
    for (std::size_t i = 0; i < emitters.size(); ++i) {
        EmitterEntry& e = emitters[i];
        if (e.startRequested) {
            e.startRequested = 0;
            if (!e.disabled)
                e.Start(owner, rewinding);
        } else if (!e.disabled && e.running) {
            e.elapsed = AdvanceClock(e.rate, dt, e.elapsed);
            if ((!rewinding && e.elapsed >= e.duration) || (rewinding && e.elapsed <= 0.0f)) {
                // Passing false keeps the emission id, so the next Start can remove whatever
                // remains of this emission.
                e.Stop(false);
                e.running = 0;
            }
        }
    }
}

void Controller::UpdateElements(vur::ziz::GameObject* owner, float dt, bool rewinding) {
    for (ElementEntry& e : elements) {
        // Looked up on every step and may be null; the clock of a running entry still advances
        // then.
        Render::MaterialLayer* element = FindVisualElement(owner, e.listIndex, e.elementIndex);
        if (e.startRequested) {
            e.startRequested = 0;
            if (!e.disabled && HasElementTree(owner))
                StartElement(e, owner, element, rewinding);
        } else if (!e.disabled && e.running) {
            StepElement(e, element, dt, rewinding);
        }
    }
}

bool Controller::UpdateSpawns(vur::ziz::GameObject* owner, float dt, bool rewinding) {
    // The record of the object the targets follow lasts while updates only move their copies: a spawn that
    // starts, or a copy that ends, may change part lists or end objects, so either empties it.
    std::optional<vur::ziz::PartOwner> followed;
    for (std::size_t i = 0; i < spawns.size(); ++i) {
        if (spawns[i].startRequested) {
            spawns[i].startRequested = 0;
            if (!spawns[i].disabled) {
                spawns[i].Spawn(owner, rewinding);
                followed.reset();
                // Spawning can end the owner. Returning false makes Update skip the timelines.
                if (!World::Objects::LivePointer(owner))
                    return false;
                // Unlike an emitter, a new copy is updated in the same step, so its fade applies
                // at once. If nothing was spawned, this call finds no copy and leaves the entry
                // stopped.
                spawns[i].Update(owner, dt, rewinding, followed);
            }
        } else if (!spawns[i].disabled && spawns[i].running) {
            spawns[i].Update(owner, dt, rewinding, followed);
        }
        // The size is tested again in case the list became shorter during the calls above. An
        // entry that is not running gives up its copy here, also when its fade has just ended it.
        if (i < spawns.size() && !spawns[i].running) {
            DestroySpawned(spawns[i].spawnedToken);
            followed.reset();
        }
    }
    return true;
}

void Controller::UpdateTimelines(float dt, bool rewinding) {
    for (Timeline& t : timelines) {
        if (t.startRequested) {
            t.startRequested = 0;
            if (t.disabled)
                continue;
            t.time = rewinding ? t.length : 0.0f;
            // A length of 6 played in 3 seconds gives rate 2, so a step of 0.5 moves the time by
            // 1. It is set before the keys fire because they copy it to their entries.
            t.rate = t.playDuration > ShortestRun ? t.length / t.playDuration : 1.0f;
            FireTimelineKeys(t, rewinding, true);
            t.active = 1;
            t.running = 1;
        } else if (!t.disabled && t.running) {
            t.time = AdvanceClock(t.rate, dt, t.time);
            FireTimelineKeys(t, rewinding, false);
            // LinkTimelines adds KeyTail after emitter and spawn keys, so played forward active
            // goes off once the last such span has passed, while running lasts until the time
            // leaves the timeline.
            if (t.time < 0.0f || t.length < t.time + static_cast<float>(KeyTail))
                t.active = 0;
            if (t.time < 0.0f || t.time > t.length)
                t.running = 0;
        }
    }
}

void Controller::Update(vur::ziz::GameObject* object, float dt, bool rewinding) {
    if (NonFinite(dt))
        return;
    // Keeps the controller alive through the step even if a call inside releases the last other
    // reference. The lock gives null, without throwing, when no shared pointer owns the
    // controller.
    const std::shared_ptr<Controller> keep = weak_from_this().lock();
    UpdateEmitters(dt, rewinding, object);
    UpdateElements(object, dt, rewinding);
    if (!UpdateSpawns(object, dt, rewinding))
        return;
    UpdateTimelines(dt, rewinding);
}

void Controller::FireTimelineKeys(Timeline& t, bool rewinding, bool restart) {
    const std::shared_ptr<Controller> keep = weak_from_this().lock();
    for (int track = 0; track < 3; ++track) {
        for (TimelineKey& key : t.tracks[track]) {
            if (!key.linked)
                continue;
            const std::size_t at = static_cast<std::size_t>(key.entryIndex);
            // Stays null when the index is outside its list, and the key is then passed over.
            std::uint8_t* startRequested = nullptr;
            std::uint8_t running = 0;
            float span = key.length;
            float* rate = nullptr;
            float* duration = nullptr;
            if (track == 0 && at < emitters.size()) {
                startRequested = &emitters[at].startRequested;
                running = emitters[at].running;
                rate = &emitters[at].rate;
                duration = &emitters[at].duration;
            } else if (track == 1 && at < elements.size()) {
                startRequested = &elements[at].startRequested;
                running = elements[at].running;
                rate = &elements[at].rate;
                // An element keeps its own duration, so the key supplies no length for it and
                // duration stays null.
                span = elements[at].duration;
            } else if (track == 2 && at < spawns.size()) {
                startRequested = &spawns[at].startRequested;
                running = spawns[at].running;
                rate = &spawns[at].rate;
                duration = &spawns[at].duration;
            }
            // A request still waiting is not overwritten by a second key.
            if (!startRequested || *startRequested)
                continue;
            bool fire = false;
            if (restart) {
                key.fired = 0;
                fire = rewinding ? t.time < key.start + span : key.start <= t.time;
            } else {
                // A running entry counts as already started in the direction of play, so its key
                // does not fire again.
                if (running)
                    key.fired = rewinding ? 0 : 1;
                // For a key at 2 with span 3, forward play fires once the time reaches 2.
                // Backward, a key that has fired triggers again below 5, provided its entry is not
                // running.
                fire = rewinding ? (!running && key.fired && t.time < key.start + span)
                                 : (!key.fired && t.time >= key.start);
            }
            if (!fire)
                continue;
            *startRequested = 1;
            *rate = t.rate;
            if (duration)
                *duration = key.length;
            key.fired = restart ? 1 : (rewinding ? 0 : 1);
        }
    }
}

} // namespace Engine::FX::EffectSets
