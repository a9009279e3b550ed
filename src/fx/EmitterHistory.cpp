/*
 * Collects the transforms that particle objects are drawn with in one function-local static list.
 * CaptureEmitterTransforms empties the list, opens recording and seeds it from the world;
 * RecordEmitterTransform then filters later submissions, and both go through
 * StoreEmitterTransform, which updates or appends an entry. TakeEmitterHistory closes recording
 * and hands the list over. Only RecordEmitterTransform looks at the recording flag, so a direct
 * StoreEmitterTransform call is kept at any time.
 */
#include "fx/EmitterHistory.h"

#include "fx/Particles.h"
#include "render/ObjectVisual.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

namespace Engine::FX::Particles {
namespace {

constexpr std::uint8_t RecordsTransforms = 0x80; // the definition's flag byte: the object joins the list

// The live runtime the object's particle visual holds, or null.
const Runtime* HeldSystem(const vur::ziz::GameObject* object) {
    return object && object->visual ? object->visual->emitterSet.get() : nullptr;
}

} // namespace

EmitterHistory& History() {
    static EmitterHistory history;
    return history;
}

std::uint32_t PackTransformFlags(const Math::Transform::Flags& flags) {
    // With flag values of 1, translation and scale without rotation pack to 0x00010001.
    return std::uint32_t{flags.hasTranslation} | std::uint32_t{flags.hasRotation} << 8 |
           std::uint32_t{flags.hasScale} << 16;
}

void StoreEmitterTransform(vur::ziz::GameObject* object, bool forced,
                           const World::TransformValue& transform) {
    const std::uint32_t token = World::Objects::TokenOf(object);
    if (token == 0)
        return;
    const Runtime* current = HeldSystem(object);
    std::vector<EmitterHistoryEntry>& entries = History().entries;
    EmitterHistoryEntry* entry = nullptr;
    for (EmitterHistoryEntry& e : entries) {
        if (e.token != token)
            continue;
        // A match needs a system that still locks, so an expired entry never matches, not even
        // when current is null. Both callers here check that the object holds a system first;
        // without one, every call would append another entry.
        const std::shared_ptr<Runtime> system = e.system.lock();
        if (system && system.get() == current) {
            entry = &e;
            break;
        }
    }
    if (!entry) {
        entry = &entries.emplace_back();
        entry->token = token;
        if (object->visual)
            entry->system = object->visual->emitterSet;
    }
    entry->forced = entry->forced || forced ? 1 : 0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            entry->matrix[r][c] = transform.matrix.m[r][c];
    entry->flags = PackTransformFlags(transform.flags);
}

void CaptureEmitterTransforms(vur::ziz::WorldContainer* world) {
    // Done before the null test, so a missing world still leaves an empty list with recording on.
    ClearEmitterHistory();
    History().recording = true;
    if (!world)
        return;
    for (const vur::ziz::ParticleSystemEntry& e : world->particleSystems) {
        const std::shared_ptr<Runtime> system = e.runtime.lock();
        if (!system || !system->live)
            continue;
        vur::ziz::GameObject* object = World::Objects::FromToken(e.token);
        // The world's list may name a system that the object's visual does not hold, and such an
        // entry is passed over.
        if (object && World::Objects::IsLive(object) && HeldSystem(object) == system.get())
            StoreEmitterTransform(object, true, object->worldTransform);
    }
}

void RecordEmitterTransform(vur::ziz::GameObject* object, const World::TransformValue& transform,
                            bool forced) {
    if (!History().recording || !object)
        return;
    const Definition* d = DefinitionOf(object);
    const Runtime* system = HeldSystem(object);
    if (!d || !system || !system->live || !(d->flagByte & RecordsTransforms))
        return;
    // Forcing skips only this visibility test; the recording, definition and live-system tests
    // above still apply.
    if (forced || (object->state.drawn && object->state.active && !object->state.hidden))
        StoreEmitterTransform(object, forced, transform);
}

void ClearEmitterHistory() {
    History().entries.clear();
}

void TakeEmitterHistory(std::vector<EmitterHistoryEntry>& out) {
    EmitterHistory& history = History();
    history.recording = false;
    out.clear();
    // The swap gives the history the emptied vector of the caller, so a caller that passes the
    // same vector each time lets both buffers keep their capacity.
    out.swap(history.entries);
}

} // namespace Engine::FX::Particles
