/*
 * Applies recorded state to the stepping context's current object when StepChannel reaches an
 * event key. EventSubKind works out what the key holds, and ApplyEventKey reads the record at
 * fixed offsets and restores or blends the matching state. Sub-kinds that blend take the following
 * key from NextKey, so the context's channel and state must be those of the key being applied.
 * ReplayStartAnimationRecord runs the start-animation case outside a channel by building a
 * temporary key and state.
 */
#include "animation/channels/EventKeys.h"

#include "ai/instances/InstanceSnapshot.h"
#include "animation/channels/ChannelSet.h"
#include "animation/channels/ChannelStepping.h"
#include "animation/channels/KeyRecordView.h"
#include "animation/channels/SteppingContext.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/tracks/TrackState.h"
#include "core/AppState.h"
#include "resources/GameResourceLoader.h"
#include "world/components/payloads/RewindPayloads.h"
#include "world/containers/WorldSession.h"
#include "world/decode/ReaderUtilities.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/rewind/Rewind.h"
#include "world/view/WorldView.h"

#include <bit>
#include <cmath>
#include <span>

namespace Engine::Animation {
namespace {

using vur::ziz::GameObject;

constexpr std::uint32_t TimeKeeperKey = 0x82000238;
constexpr std::uint32_t NoParent = 0xDEADBABE;
constexpr std::uint32_t NoView = 0xDEADBABE;
// Compared as bits with the recorded float; a key holding this pattern leaves the time scale as it
// is.
constexpr std::uint32_t UnchangedTimeScale = 0x4F5EADBB;
constexpr std::uint16_t ScriptStatusBit14 = 0x4000;
constexpr std::uint32_t CarriesModifiers = 0x2000;

// The fraction of the key that the state has played; 1 for a key without duration.
float Fraction(const KeyRecord& key, const ChannelState& state) {
    const float length = KeySeconds(key);
    // In a key of 0.5 seconds, a state time of 0.25 gives 0.5. Without the zero test a key of no
    // duration would divide by zero.
    return length != 0.0f ? static_cast<float>(state.time) / length : 1.0f;
}

// Sub-kind 1: start the recorded animation again.
void StartAnimation(GameObject& object, const RecordView& record, double time) {
    std::uint32_t index = 0;
    // An index with all bits set means that no animation was recorded.
    if (!record.Read(4, index) || index == 0xFFFFFFFF || !MainTrackState(object))
        return;
    // An object without animation slots cannot start the recorded index, so its present animation
    // is stepped by the current step time instead.
    if (!HasAnimationSlots(object)) {
        StepObjectAnimation(&object, StepTime(), nullptr);
        return;
    }
    std::uint16_t queued = 0;
    std::uint32_t transition = 0;
    float rate = 0.0f;
    if (!record.Read(8, queued) || !record.Read(12, transition) || !record.Read(16, rate))
        return;
    const float factor = RewindTimeFactor();
    // Time in the key is converted to animation time: 0.5 seconds at a factor of 2 seeks to 0.25.
    // A factor of 0 leaves the time unconverted.
    const float seek = static_cast<float>(factor != 0.0f ? time / factor : time);
    StartRecordedAnimation(&object, index, rate, seek, queued, transition);
}

// Sub-kinds 4 and 9: attach the object to its recorded parent with the recorded local transform, or
// detach it. A parent that is no longer a registered, live object detaches it too.
void Attach(GameObject& object, const RecordView& record) {
    std::uint64_t parentBits = 0;
    if (!record.Read(4, parentBits))
        return;
    // The record holds the parent as an address, which may be stale by now. It goes through
    // LivePointer and is not dereferenced before that.
    auto* parent = reinterpret_cast<GameObject*>(static_cast<std::uintptr_t>(parentBits));
    GameObject* live =
        parentBits == 0 || parentBits == NoParent ? nullptr : World::Objects::LivePointer(parent);
    if (!live) {
        object.SetAttachmentState(-1);
        return;
    }
    // The transform is fetched before the object is touched, so a record that is too short leaves
    // the attachment as it was.
    const std::uint8_t* local = record.At(16, World::TransformRecordBytes);
    if (!local)
        return;
    World::TransformValue transform;
    World::ReadTransformRecord(
        transform.matrix, transform.flags,
        std::span<const std::uint8_t, World::TransformRecordBytes>(local, World::TransformRecordBytes));
    // An object that is already attached skips the preparation and only has its parent and local
    // transform replaced.
    if (!(object.flagWord & vur::ziz::ObjectFlags::Attached))
        object.PrepareAttachment(0xFFFFFFFF);
    object.parent = live;
    object.attachParent = live;
    object.localTransform.matrix = transform.matrix;
    object.localTransform.flags = transform.flags;
}

// Sub-kind 17: the world view's field of view, blended toward the next key's when the two are close.
void ApplyFieldOfView(const KeyRecord& key, const ChannelState& state) {
    const RecordView record = ViewOf(key);
    std::uint32_t view = 0;
    float fov = 0.0f;
    if (!record.Read(4, view) || !record.Read(8, fov) || view == NoView)
        return;
    World::CheckWorldViewIndex(view, "ApplyWorldViewFovKey");
    // Starting from the key's own value makes the blend return fov unchanged when no key follows.
    float next = fov;
    if (const KeyRecord* following = NextKey())
        ViewOf(*following).Read(8, next);
    vur::ziz::WorldContainer* world = World::Session().currentWorld;
    if (!world)
        return;
    const float f = Fraction(key, state);
    // At half the key, 1.00 and 1.05 blend to 1.025, while 1.0 and 1.5 differ too much and stay at
    // 1.0 until the next key, so a cut is not smeared into a zoom.
    world->SetFov(std::fabs(fov - next) < 0.1f ? (1.0f - f) * fov + f * next : fov);
}

// Sub-kind 18: the object's time scale; the third game's time keeper eases toward the next key's value.
void ApplyTimeScale(GameObject& object, const KeyRecord& key, const ChannelState& state) {
    float value = 0.0f;
    if (!ViewOf(key).Read(4, value) || std::bit_cast<std::uint32_t>(value) == UnchangedTimeScale)
        return;
    if (Core::App().gameIndex == 2 && IsTimeKeeperObject(&object)) {
        float next = 0.0f;
        const KeyRecord* following = NextKey();
        // Halfway between 1.0 and 0.5 the scale is 0.75. A following key with the unchanged marker
        // is no number to blend toward, so the value then stays constant.
        if (following && ViewOf(*following).Read(4, next) &&
            std::bit_cast<std::uint32_t>(next) != UnchangedTimeScale && next != value)
            value += (next - value) * Fraction(key, state);
    }
    object.scaleFactor = value;
}

// Sub-kind 8: the recorded overlay layers (one in the first game, two in the others).
void ApplyOverlayLayers(GameObject& object, const RecordView& record, const ChannelState& state) {
    const int layers = Core::App().gameIndex == 0 ? 1 : 2;
    std::uint32_t indices[2] = {};
    // The layer indices are 32-bit values from offset 4 on. All of them must be readable before a
    // layer is replayed.
    for (int i = 0; i < layers; ++i)
        if (!record.Read(4 + 4 * static_cast<std::uint64_t>(i), indices[i]))
            return;
    const float factor = RewindTimeFactor();
    const double seconds = factor != 0.0f ? state.time / factor : state.time;
    ReplayOverlayLayers(&object, indices, layers, static_cast<float>(seconds));
}

} // namespace

// What the key carries decides before its bytes do: a recorded part gives 2 and a recorded vector
// gives 16, whatever the record says.
std::uint32_t EventSubKind(const KeyRecord& key) {
    if (key.Recorded())
        return 2;
    if (key.Part(KeyRecord::RecordedVectorPart))
        return 16;
    if (IsTaggedRecord(key))
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(key.record) >> 16);
    std::uint16_t flags = 0;
    ViewOf(key).Read(2, flags);
    return flags;
}

void ApplyEventKey(KeyRecord& key, ChannelState& state) {
    SteppingContext& context = Context();
    GameObject* object = context.currentObject;
    const RecordView record = ViewOf(key);
    const int game = Core::App().gameIndex;
    // Sub-kinds 2, 3 and 4 restore state only within the first millisecond of their key, so later
    // steps in it do not undo what has changed since. Sub-kinds 5 and 19 test the context's flag
    // alone and apply on every step.
    const bool rewindEvents = context.rewindEvents && state.time <= 0.001;
    switch (EventSubKind(key)) {
    case 1:
        if (object)
            StartAnimation(*object, record, state.time);
        break;
    case 2:
        if (rewindEvents && object) {
            if (object->aiInstance && key.Recorded())
                AI::RestoreInstanceSnapshot(*object->aiInstance, key.Recorded()->bytes);
            object->behaviour.packed &= static_cast<std::uint16_t>(~ScriptStatusBit14);
        }
        break;
    case 3:
        if (rewindEvents && object && record.data)
            World::Rewind::RestoreDynamicsSnapshot(*object,
                                                   std::span<const std::uint8_t>(record.data, record.length));
        break;
    case 4:
        if (rewindEvents && object)
            Attach(*object, record);
        break;
    case 9:
        if (object)
            Attach(*object, record);
        break;
    case 5:
        if (context.rewindEvents && object && record.data)
            if (World::Components::ConstraintController* controller =
                    World::Components::FindConstraintController(object))
                controller->ApplyStateRecord(record.data, record.length);
        break;
    case 6:
        if (game == 0 && object)
            World::ChainDeformation::InterpolateSnapshot(key, NextKey(), object,
                                                         static_cast<float>(state.time));
        break;
    case 7: {
        // The context keeps the key's address and not a copy, so the key must outlive the use of
        // these weights.
        context.weightKey = &key;
        if (object && HasAnimationSlots(*object))
            context.nextWeightKey = NextKey();
        const float length = KeySeconds(key);
        // This is the part still to play, the reverse of Fraction: 0.2 into a key of 0.5 seconds
        // gives 0.6, and a key without duration gives 0.
        context.weightFraction = length != 0.0f ? (length - static_cast<float>(state.time)) / length : 0.0f;
        break;
    }
    case 8:
        if (object)
            ApplyOverlayLayers(*object, record, state);
        break;
    case 16:
        if (object && object->timeScaleOn && (object->flagWord & CarriesModifiers)) {
            const KeyRecord* next = NextKey();
            // The last key of a channel that does not loop is its own next key, so the blend there
            // stays on its vector.
            World::ModelInstances::BlendRecorded(*object, key.Part(KeyRecord::RecordedVectorPart),
                                                 next ? next->Part(KeyRecord::RecordedVectorPart) : nullptr,
                                                 Fraction(key, state));
        }
        break;
    case 17:
        if (game != 0)
            ApplyFieldOfView(key, state);
        break;
    case 18:
        if (game != 0 && object)
            ApplyTimeScale(*object, key, state);
        break;
    case 19:
        if (game == 2 && context.rewindEvents && object && object->timeScaleOn)
            World::SegmentChain::RestorePlaybackSnapshot(*object, key.Part(KeyRecord::SegmentChainPart));
        break;
    default:
        break;
    }
}

// t is a fraction of the recorded duration: 0.25 of 2 seconds starts the animation at 0.5. Does
// nothing without an object or a recorded start.
void ReplayStartAnimationRecord(const KeyRecord& entry, GameObject* object, float t) {
    if (!object || !entry.Recorded() || !entry.Recorded()->startAnimation.present)
        return;
    const StartAnimationPart& part = entry.Recorded()->startAnimation;
    KeyRecord temporary;
    // The temporary key borrows the bytes of the entry, which must stay alive during the call.
    temporary.record = part.record.data();
    temporary.recordLength = part.record.size();
    ChannelState state;
    state.time = static_cast<double>(t) * part.seconds;
    // Declared after the temporary key and state, so it is destroyed before them and the context
    // does not keep pointers to dead locals.
    SavedStepping saved;
    SteppingContext& context = Context();
    context.key = &temporary;
    context.channelState = &state;
    context.currentObject = object;
    StartAnimation(*object, ViewOf(temporary), state.time);
}

bool IsTimeKeeperObject(const GameObject* object) {
    if (Core::App().gameIndex != 2 || !object)
        return false;
    const Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    if (!loader)
        return false;
    // The object is recognised by identity: it must be the very instance loaded under the resolved
    // key. While that resource is not loaded, no object matches.
    const std::optional<void*> loaded = loader->FindLoaded(loader->ResolveKey(TimeKeeperKey));
    return loaded && *loaded == object;
}

} // namespace Engine::Animation
