// The chain across re-binding and time rewind: the rest pose on every (re)initialisation, the recorded
// snapshots of the positions, and the positions played back between two recorded entries.
#include "animation/channels/ChannelSet.h"
#include "core/AppState.h"
#include "world/components/chaindeform/ChainDeformation.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/RewindPayloads.h"
#include "world/objects/GameObject.h"

#include <cstring>

namespace Engine::World::ChainDeformation {
namespace {

namespace C = Components;

// The first kind-29 payload of a first-game object, whatever its state bits.
Deformation* FirstChain(const vur::ziz::GameObject* object) {
    // Chains exist for game 0 alone here, so for any other game capture, copy and interpolation
    // all stop at the null this returns.
    if (Core::CurrentGame() != 0 || !object)
        return nullptr;
    for (C::Modifier* m : object->modifiers)
        if (m && m->kind == Kind && m->payload)
            return C::PayloadAs<Deformation>(*m);
    return nullptr;
}

const Snapshot* SnapshotOf(const Animation::KeyRecord* entry) {
    return entry ? static_cast<const Snapshot*>(entry->Part(Animation::KeyRecord::ChainDeformationPart).get())
                 : nullptr;
}

} // namespace

// The rest pose goes into both position buffers, so Integrate finds positions equal to previous
// and starts without velocity. Clearing the accumulator and the restored mark keeps leftover time
// and playback state out of the fresh chain.
void Rebind(Deformation& payload, vur::ziz::GameObject* owner) {
    payload.previous = payload.restPoints;
    payload.positions = payload.previous;
    payload.displacement.assign(payload.restPoints.size(), Vec3{});
    payload.restored = 0;
    payload.accumulator = 0.0;
    if (owner) {
        owner->bytes.drawWords[0] |= 0x4;
        owner->bytes.drawWords[1] |= 0x4;
    }
}

// Prepares an entry without recording the pose: the new snapshot gets only the size of the chain's
// positions, and CopyPositions fills in the values. Without a chain, entry and bytes stay
// unchanged.
bool CaptureSnapshot(Animation::KeyRecord& entry, std::vector<std::uint8_t>& bytes,
                     vur::ziz::GameObject* object) {
    const Deformation* chain = FirstChain(object);
    if (!chain)
        return false;
    entry.Reset();
    entry.flags = SnapshotEntryKind;
    bytes.resize(sizeof SnapshotEntryKey);
    std::memcpy(bytes.data(), &SnapshotEntryKey, sizeof SnapshotEntryKey); // little-endian host
    // The entry points into the caller's bytes, so that vector must outlive the use of record and
    // must not reallocate meanwhile.
    entry.record = bytes.data();
    entry.recordLength = bytes.size();
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->positions.resize(chain->positions.size());
    entry.Snapshot().shared[Animation::KeyRecord::ChainDeformationPart] = std::move(snapshot);
    return true;
}

void CopyPositions(Animation::KeyRecord& entry, const vur::ziz::GameObject* object) {
    const Deformation* chain = FirstChain(object);
    auto* snapshot =
        entry.snapshot
            ? static_cast<Snapshot*>(entry.snapshot->shared[Animation::KeyRecord::ChainDeformationPart].get())
            : nullptr;
    if (chain && snapshot && snapshot->positions.size() == chain->positions.size())
        snapshot->positions = chain->positions;
}

// Writes only the positions; StepChain derives the displacement from them during playback. A
// missing snapshot or a differing point count leaves the chain unchanged.
void InterpolateSnapshot(const Animation::KeyRecord& from, const Animation::KeyRecord* to,
                         vur::ziz::GameObject* object, float seconds) {
    Deformation* chain = FirstChain(object);
    const Snapshot* a = SnapshotOf(&from);
    const Snapshot* b = SnapshotOf(to);
    if (!chain || !a || !b)
        return;
    const std::size_t n = chain->positions.size();
    if (a->positions.size() != n || b->positions.size() != n)
        return;
    const float duration = static_cast<float>(from.duration) / 60.0f;
    // Durations count 60ths of a second: duration 30 is 0.5 s, so seconds = 0.125 gives t = 0.25.
    // A zero duration takes the later snapshot whole. t is not clamped.
    const float t = from.duration != 0 ? seconds / duration : 1.0f;
    for (std::size_t i = 0; i < n; ++i)
        chain->positions[i] = a->positions[i] + (b->positions[i] - a->positions[i]) * t;
}

} // namespace Engine::World::ChainDeformation
