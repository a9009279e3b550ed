/*
 * Records one aspect of a game object, chosen by a kind number, into a channel key that can be
 * played back later. PrepareKindEntries comes first: it sizes each ring entry's bytes, writes
 * starting values and points the matching key at those bytes. CaptureObject then switches on the
 * same kind and overwrites the prepared values, in the entry's bytes or in the key's snapshot
 * parts. Key and entry must stay a pair, because the key holds a raw pointer into the entry's
 * vector. CopyValueRecord duplicates a key into storage of the target's own.
 */
#include "world/rewind/ValueRecord.h"

#include "ai/code/Model.h"
#include "ai/code/VariableSet.h"
#include "ai/instances/Instance.h"
#include "animation/channels/KeyRecordView.h"
#include "animation/objects/AnimationSnapshots.h"
#include "animation/objects/ObjectBlendState.h"
#include "animation/tracks/TrackState.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "core/math/Quaternion.h"
#include "world/components/chaindeform/ChainDeformation.h"
#include "world/components/hangingchain/ConstraintController.h"
#include "world/components/modelinstances/ModelInstances.h"
#include "world/components/payloads/RewindPayloads.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/GameObject.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace Engine::World::Rewind {
namespace {

using vur::ziz::GameObject;

constexpr const char* NoMemory = "There is not enough memory!";
// Marker for kind 18, kept as raw bits. PrepareOne stores it first and CaptureObject stores it
// again while the object's aiEnabled is 0, so both must use the same pattern.
constexpr std::uint32_t UnchangedScaleBits = 0x4F5EADBB;
// Room for the instance's resume and tracks arrays at the head of the AI block. CaptureAi packs
// the variable ranges straight after it, so the size has to match both arrays.
constexpr std::size_t AiPointersBytes = 2 * AI::TrackCount * sizeof(void*);
constexpr std::uint16_t PositionKeyFlags = 1;
constexpr std::uint16_t RotationKeyFlags = 16;

// A value that would run past the end is dropped without an error, so the fixed offsets used below
// also work on shorter or empty records. memcpy allows unaligned fields, such as the 64-bit one at
// offset 4.
template <class T> void Put(std::vector<std::uint8_t>& bytes, std::size_t offset, T value) {
    if (offset + sizeof(T) <= bytes.size())
        std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

std::uint16_t LayoutOf(int kind) {
    switch (kind) {
    case 0:
        return Layouts::AnimationValues;
    case 1:
    case 8:
    case 16:
        return Layouts::Fixed;
    default:
        return Layouts::Headed;
    }
}

// A non-null result also proves that object.aiInstance is set, which CaptureAi relies on. The
// pointer refers to the model's own list, not to a copy.
const std::vector<AI::RewindRange>* RangesOf(const GameObject& object) {
    const AI::Instance* instance = object.aiInstance;
    if (!instance || !instance->model || !instance->model->variableSet)
        return nullptr;
    return &instance->model->variableSet->rewindRanges;
}

std::size_t RangeBytes(const GameObject& object) {
    std::size_t total = 0;
    if (const std::vector<AI::RewindRange>* ranges = RangesOf(object))
        for (const AI::RewindRange& range : *ranges)
            total += range.length;
    return total;
}

// Whether the object's value animation (its animation values record) has channel states to keep.
bool HasChannelStates(const GameObject& object) {
    const Animation::TrackState* state = object.animationValues;
    return state && !state->channelStates.empty();
}

// Writes the {size, kind} header and points the key at the bytes.
void Bind(ValueRecord& key, SnapshotEntry& entry, std::uint16_t layout, std::uint16_t headerKind) {
    // The bytes must already have their final size, since a later reallocation would leave the key
    // pointing at freed memory. Kind 3 gets length 92 and header {92, 3}; with empty bytes the
    // record is null and both header writes are dropped.
    key.flags = layout;
    key.record = entry.bytes.empty() ? nullptr : entry.bytes.data();
    key.recordLength = entry.bytes.size();
    Put(entry.bytes, 0, static_cast<std::uint16_t>(entry.bytes.size()));
    Put(entry.bytes, 2, headerKind);
}

void PrepareOne(SnapshotEntry& entry, ValueRecord& key, int layout, int kind, const GameObject& object,
                int game) {
    key.Reset();
    key.duration = 0;
    if (layout == Layouts::TransformKey) {
        const bool position = kind == 1;
        // Four header bytes plus three floats for a position (16) or four for a quaternion (20).
        entry.bytes.assign(position ? 16 : 20, 0);
        Bind(key, entry, Layouts::TransformKey, position ? PositionKeyFlags : RotationKeyFlags);
        return;
    }
    // Only kind 2 varies with the object: ranges totalling 40 bytes give 72 + 40 = 112. Assigning
    // also zeroes whatever a reused entry held.
    entry.bytes.assign(KindValueBytes(kind, game) + (kind == 2 ? RangeBytes(object) : 0), 0);
    Bind(key, entry, LayoutOf(kind), static_cast<std::uint16_t>(kind));
    switch (kind) {
    case 0:
        // Replaces the {4, 0} header that Bind has just written, so this has to come after Bind.
        Put(entry.bytes, 0, static_cast<std::uint16_t>(8));
        Put(entry.bytes, 2, static_cast<std::uint16_t>(256));
        // The channel-state snapshot is made here, one entry per channel, so that captures reuse it.
        if (HasChannelStates(object))
            Animation::CaptureChannelStates(object.animationValues,
                                            key.Snapshot().shared[ValueRecord::ChannelStatesPart]);
        break;
    case 1:
        Put(entry.bytes, 4, 0xFFFFFFFFu);
        Put(entry.bytes, 8, 0xFFFFFFFFu);
        Put(entry.bytes, 12, 0xFFFFFFFFu);
        Put(entry.bytes, 16, -1.0f);
        break;
    case 2: {
        // Captured AI data goes into this side block, not into entry.bytes. Sizing it now lets
        // CaptureAi write in place while the ranges keep the same total.
        Animation::RecordedValue& ai = key.Snapshot().recordedValue.emplace();
        ai.bytes.assign(AiPointersBytes + RangeBytes(object), 0);
        break;
    }
    case 4:
    case 9:
        // The same marker CaptureAttachment stores for an object without a parent, so a key not
        // yet captured reads as detached.
        Put(entry.bytes, 4, static_cast<std::uint64_t>(0xDEADBABE));
        break;
    case 8:
        Put(entry.bytes, 4, 0xFFFFFFFFu);
        if (game != 0)
            Put(entry.bytes, 8, 0xFFFFFFFFu);
        break;
    case 17:
        Put(entry.bytes, 4, 0xDEADBABEu);
        break;
    case 18:
        Put(entry.bytes, 4, UnchangedScaleBits);
        break;
    default:
        break;
    }
}

// Every range is checked before anything is written, so a throw leaves the key as it was. The
// block is then filled with the resume and tracks arrays, the packed variable ranges and, if there
// is one, the start animation.
void CaptureAi(ValueRecord& key, const GameObject& object, const ValueRecord* animationPart, float seconds) {
    const AI::Instance* instance = object.aiInstance;
    const std::vector<AI::RewindRange>* ranges = RangesOf(object);
    std::size_t total = 0;
    if (ranges)
        for (const AI::RewindRange& range : *ranges) {
            const std::uint64_t live = instance->liveVariables.size();
            // Comparing the length with live - offset avoids the overflow that offset + length
            // could have. With live 100, offset 90 and length 20, only 10 are left and the capture
            // throws.
            if (range.offset > live || range.length > live - range.offset)
                throw std::runtime_error("AI rewind range exceeds instance variables");
            total += range.length;
        }
    Animation::RecordedValue& ai =
        key.Snapshot().recordedValue ? *key.Snapshot().recordedValue : key.Snapshot().recordedValue.emplace();
    // A block of the right size is reused without allocating. If the ranges now add up to another
    // total, it is rebuilt zeroed.
    if (ai.bytes.size() != AiPointersBytes + total)
        ai.bytes.assign(AiPointersBytes + total, 0);
    if (instance) {
        std::memcpy(ai.bytes.data(), instance->resume.data(), sizeof instance->resume);
        std::memcpy(ai.bytes.data() + sizeof instance->resume, instance->tracks.data(),
                    sizeof instance->tracks);
    }
    // Ranges are packed without gaps and without their offsets, so a reader must walk the same
    // list in the same order. Lengths 8 and 4 land at AiPointersBytes and AiPointersBytes + 8.
    std::size_t at = AiPointersBytes;
    if (ranges)
        for (const AI::RewindRange& range : *ranges) {
            if (range.length != 0)
                std::memcpy(ai.bytes.data() + at, instance->liveVariables.data() + range.offset,
                            range.length);
            at += range.length;
        }
    // Cleared first because the block is reused: an earlier start animation would otherwise
    // survive when the conditions below fail. The length test keeps the copy inside the source
    // record.
    ai.startAnimation = {};
    if (animationPart && (object.flagWord & vur::ziz::ObjectFlags::Animated) && animationPart->record &&
        animationPart->recordLength >= ai.startAnimation.record.size()) {
        std::memcpy(ai.startAnimation.record.data(), animationPart->record, ai.startAnimation.record.size());
        ai.startAnimation.seconds = seconds;
        ai.startAnimation.present = 1;
    }
}

bool CaptureDynamics(SnapshotEntry& entry, const GameObject& object) {
    const Dynamics::State* dynamics = object.dynamics;
    if (!dynamics)
        return false;
    // The motion values: flags, momentum, inverse mass, both speed limits, total force, stop point.
    Put(entry.bytes, 4, dynamics->recordFlags);
    Put(entry.bytes, 8, dynamics->momentum);
    Put(entry.bytes, 20, dynamics->inverseMass);
    Put(entry.bytes, 24, dynamics->horizontalLimit);
    Put(entry.bytes, 28, dynamics->verticalLimit);
    Put(entry.bytes, 32, dynamics->totalForce);
    Put(entry.bytes, 44, dynamics->stopPoint);
    // Stores only whether forces exist, not the forces themselves.
    Put(entry.bytes, 64, static_cast<std::uint8_t>(dynamics->forces ? 1 : 0));
    return true;
}

void CaptureAttachment(SnapshotEntry& entry, const GameObject& object) {
    // Needs both the flag and the pointer. The parent is stored as a plain address, which does not
    // keep that object alive.
    const bool attached = (object.flagWord & vur::ziz::ObjectFlags::Attached) && object.attachParent;
    const std::uint64_t parent =
        attached ? static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(object.attachParent))
                 : 0xDEADBABE;
    Put(entry.bytes, 4, parent);
    const Math::Transform::Flags& flags = object.localTransform.flags;
    // The matrix takes offsets 16 to 79 and the flag word 80 to 83, hence 84 bytes. The memcpy
    // bypasses Put and so needs its own size test.
    if (entry.bytes.size() >= 16 + 68) {
        std::memcpy(entry.bytes.data() + 16, object.localTransform.matrix.m, 64);
        // Bit 0 stays clear; translation and scale without rotation give 2 | 8 = 10.
        const std::uint32_t word = static_cast<std::uint32_t>(flags.hasTranslation) << 1 |
                                   static_cast<std::uint32_t>(flags.hasRotation) << 2 |
                                   static_cast<std::uint32_t>(flags.hasScale) << 3;
        Put(entry.bytes, 80, word);
    }
    Put(entry.bytes, 84, flags.hasTranslation);
    Put(entry.bytes, 85, flags.hasRotation);
    Put(entry.bytes, 86, flags.hasScale);
}

// Equal to what PrepareOne puts in the kind 8 layer words, so a key not yet captured also reads as
// no overlay.
constexpr std::uint32_t NoOverlay = 0xFFFFFFFF;

// The animation overlay layer `layer` plays, as the overlay key replays it: NoOverlay stops the layer.
// The first game has one layer, playing while the overlays are active; in the others a layer that is
// switched off keeps its last index, which must not start again on a rewind.
std::uint32_t OverlayAnimationOf(const GameObject& object, std::size_t layer, int game) {
    if (game == 0) {
        const std::int32_t index = Animation::CurrentOverlayAnimation(object);
        return index < 0 || index == 0xFFFF ? NoOverlay : static_cast<std::uint32_t>(index);
    }
    const struct Animation::ObjectBlendState* blend = object.animation.blendState;
    if (!blend || layer >= blend->layers.size())
        return NoOverlay;
    const Animation::OverlayLayer& overlay = blend->layers[layer];
    return overlay.active && overlay.animationIndex != 0xFFFF ? overlay.animationIndex : NoOverlay;
}

void CaptureOverlays(SnapshotEntry& entry, const GameObject& object, int game) {
    // The layer words sit at offsets 4 and 8, which fits the 8-byte record of game 0 and the
    // 12-byte record of the others.
    const std::size_t layers = game == 0 ? 1 : 2;
    for (std::size_t i = 0; i < layers; ++i)
        Put(entry.bytes, 4 + 4 * i, OverlayAnimationOf(object, i, game));
}

} // namespace

// Sizes include the four header bytes: kind 18 is 4 plus one float. They must cover the offsets
// the captures write, since Put drops what does not fit.
std::size_t KindValueBytes(int kind, int game) {
    switch (kind) {
    case 0:
        return 4;
    case 1:
        return 20;
    case 2:
        return 72;
    case 3:
        return 92;
    case 4:
    case 9:
        return 96;
    case 5:
        return 132;
    case 7:
        return 36;
    case 8:
        return game == 0 ? 8 : 12;
    case 16:
        return game == 0 ? 772 : 976;
    case 17:
        return 12;
    case 18:
        return 8;
    case 19:
        return 4;
    default:
        return 0;
    }
}

void PrepareKindEntries(std::vector<SnapshotEntry>& entries, Animation::Channel& channel, int layout,
                        int kind, GameObject& object) {
    const int game = Core::CurrentGame();
    try {
        // Entry i mirrors key i, and the loop stops at the shorter list, so surplus entries or
        // keys stay unprepared.
        for (std::size_t i = 0; i < entries.size() && i < channel.keys.size(); ++i) {
            entries[i].keyIndex = static_cast<std::uint16_t>(i);
            entries[i].keyTime = 0;
            PrepareOne(entries[i], channel.keys[i], layout, kind, object, game);
        }
    } catch (const std::bad_alloc&) {
        Log::Error(NoMemory);
        throw std::runtime_error(NoMemory);
    }
}

bool CaptureObject(ValueRecord& record, SnapshotEntry& entry, int kind, GameObject* object,
                   const ValueRecord* animationPart, float seconds) {
    if (!object)
        return false;
    const int game = Core::CurrentGame();
    // Tested before the switch because kind 1 means a position here but a start-animation record
    // in the other layouts.
    if (record.flags == Layouts::TransformKey) {
        const Math::Transform::Value& m = object->worldTransform.matrix;
        if (kind == 1) {
            // Row 3 of the world matrix is the translation; its components go to offsets 4, 8 and
            // 12.
            for (int i = 0; i < 3; ++i)
                Put(entry.bytes, 4 + 4 * static_cast<std::size_t>(i), m.m[3][i]);
        } else {
            Math::Quaternion q;
            Math::QuaternionFromRotation(q, m);
            Put(entry.bytes, 4, q.x);
            Put(entry.bytes, 8, q.y);
            Put(entry.bytes, 12, q.z);
            Put(entry.bytes, 16, q.w);
        }
        return true;
    }
    switch (kind) {
    case 0:
        if (!HasChannelStates(*object))
            return false;
        return Animation::CaptureChannelStates(object->animationValues,
                                               record.Snapshot().shared[ValueRecord::ChannelStatesPart]);
    case 1:
        return Animation::WriteStartAnimationRecord(*object, entry.bytes);
    case 2:
        CaptureAi(record, *object, animationPart, seconds);
        return true;
    case 3:
        return CaptureDynamics(entry, *object);
    case 4:
    case 9:
        CaptureAttachment(entry, *object);
        return true;
    case 8:
        CaptureOverlays(entry, *object, game);
        return true;
    case 5:
        if (Components::ConstraintController* chain = Components::FindConstraintController(object)) {
            chain->WriteStateRecord(entry.bytes.data(), entry.bytes.size());
            return true;
        }
        return false;
    case 6:
        // Kind 6 was prepared with no bytes, so the entry's vector itself is handed over.
        // Positions are copied only after the snapshot has succeeded.
        if (!ChainDeformation::CaptureSnapshot(record, entry.bytes, object))
            return false;
        ChainDeformation::CopyPositions(record, object);
        return true;
    case 17: {
        if (game == 0)
            return false;
        // The field of view comes from the current world, not from the object, and is stored as 0
        // when there is no world.
        const vur::ziz::WorldContainer* world = Session().currentWorld;
        Put(entry.bytes, 4, 0u);
        Put(entry.bytes, 8, world ? world->view.fov : 0.0f);
        return true;
    }
    case 16:
        return ModelInstances::CaptureSnapshot(*object,
                                               record.Snapshot().shared[ValueRecord::RecordedVectorPart]);
    case 19:
        if (game != 2)
            return false;
        // The part is assigned only when a chain comes back, so a failed capture leaves the
        // earlier one in place.
        if (std::shared_ptr<void> chain = SegmentChain::CapturePlaybackSnapshot(*object)) {
            record.Snapshot().shared[Animation::KeyRecord::SegmentChainPart] = std::move(chain);
            return true;
        }
        return false;
    case 18:
        if (game == 0)
            return false;
        // bit_cast keeps the marker's exact bits; converting the integer to float would store a
        // different pattern.
        Put(entry.bytes, 4,
            object->animation.aiEnabled != 0 ? object->scaleFactor
                                             : std::bit_cast<float>(UnchangedScaleBits));
        return true;
    default:
        // Kind 7 keeps its prepared key: objects carry no channel-group records to take it from.
        return false;
    }
}

void CopyValueRecord(ValueRecord& target, std::vector<std::uint8_t>& targetBytes, const ValueRecord& source) {
    target.duration = source.duration;
    target.flags = source.flags;
    target.linkChannel = source.linkChannel;
    target.linkKey = source.linkKey;
    target.program = source.program;
    // An ordinary record is copied and the target repointed, so the source's bytes may change
    // afterwards. For a tagged or null record only pointer and length are taken over.
    // source.record must not point into targetBytes, because assign would read from the vector it
    // is replacing.
    if (source.record && !Animation::IsTaggedRecord(source)) {
        targetBytes.assign(source.record, source.record + source.recordLength);
        target.record = targetBytes.empty() ? nullptr : targetBytes.data();
        target.recordLength = targetBytes.size();
    } else {
        targetBytes.clear();
        target.record = source.record;
        target.recordLength = source.recordLength;
    }
    if (!source.snapshot) {
        target.snapshot.reset();
        return;
    }
    Animation::SnapshotParts& parts = target.Snapshot();
    parts.shared = source.snapshot->shared;
    // Copied by value, so a later capture that rewrites the source's AI block in place does not
    // change the target.
    parts.recordedValue = source.snapshot->recordedValue;
}

} // namespace Engine::World::Rewind
