/*
 * Owns the one recorder and the list of objects it follows. RegisterObject filters an object by
 * its settings and the game's hooks, turns the settings into track flags, builds a channel set
 * with one ring per track and takes the first keys. UnregisterObject frees these and fills the gap
 * with the last entry. Adding and removing both move entries in memory, so a pointer from
 * FindEntry holds only until the next change of the list. The remaining functions give the capture
 * and playback code the clock, the present time and the check that an entry's object still lives.
 */
#include "animation/channels/RecordingChannelSet.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "world/components/framework/Modifier.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/rewind/RecorderSteps.h"

#include <algorithm>
#include <bit>

namespace Engine::World::Rewind {
namespace {

using vur::ziz::GameObject;

std::unique_ptr<Clock> recorder;
RegistrationHooks hooks;

constexpr std::uint32_t SegmentChainKind = 48;
constexpr std::uint32_t HangingChainKind = 20;
constexpr std::uint32_t ModelInstancesKind = 31;
constexpr std::uint32_t CarriesModifiers = 0x2000;

bool HasModifierWithPayload(const GameObject& object, std::uint32_t kind) {
    return std::any_of(
        object.modifiers.begin(), object.modifiers.end(),
        [kind](const Components::Modifier* m) { return m && m->kind == kind && m->payload != nullptr; });
}

bool HasModifier(const GameObject& object, std::uint32_t kind) {
    return std::any_of(object.modifiers.begin(), object.modifiers.end(),
                       [kind](const Components::Modifier* m) { return m && m->kind == kind; });
}

// Index 11 is left out because, set alone, it asks for an entry without recording; TrackFlagsOf
// answers that case with NotRecorded.
bool AnyRecordingSetting(const std::uint8_t (&s)[16]) {
    for (int i = 3; i <= 15; ++i)
        if (i != 11 && s[i] != 0)
            return true;
    return false;
}

// Makes the channel set and one prepared ring per track of the entry.
void AddTracks(Entry& entry, GameObject& object) {
    const std::uint16_t capacity = RingCapacity(object);
    std::size_t count = 0;
    // Counted ahead because the channel set is created with its final number of channels. The
    // second loop uses the same table and test, so ring and channel share an index.
    for (const TrackKind& track : TrackOrder)
        if (entry.tracks & track.flag)
            ++count;
    Animation::ChannelSet* set = nullptr;
    Animation::CreateRecordingChannelSet(set, count, capacity, 0, 0);
    entry.channels.reset(set);
    Animation::TrackState* state = Animation::RecordingTrackState(set);
    entry.rings.reserve(count);
    std::size_t index = 0;
    for (const TrackKind& track : TrackOrder) {
        if (!(entry.tracks & track.flag))
            continue;
        HistoryRing& ring = entry.rings.emplace_back();
        ring.track = track.flag;
        ring.kind = static_cast<std::uint16_t>(track.kind);
        // The ring points into the channel set, which the entry owns through a unique_ptr. Moving
        // the entry leaves the set where it is, so these pointers survive a move within the
        // registry.
        ring.channel = &set->channels[index];
        ring.channelState = &state->channelStates[index];
        ring.capacity = capacity;
        ring.entries.resize(capacity);
        // Position and Rotation pass their flag as the kind. Animation also has kind 1, the same
        // number as Position, and it is the layout argument that tells the two apart.
        PrepareKindEntries(ring.entries, *ring.channel,
                           IsTransformTrack(track.flag) ? Layouts::TransformKey : Layouts::Fixed,
                           IsTransformTrack(track.flag) ? static_cast<int>(track.flag) : track.kind, object);
        ++index;
    }
}

} // namespace

void ChannelSetRelease::operator()(Animation::ChannelSet* set) const {
    Animation::ChannelSet::Destroy(set);
}

HistoryRing* Entry::Ring(std::uint32_t track) {
    for (HistoryRing& ring : rings)
        if (ring.track == track)
            return &ring;
    return nullptr;
}

void Entry::Reset() {
    // The rings go first because they point into the channel set. A second call finds nothing left
    // to free, so the destructor may follow an explicit Reset.
    rings.clear();
    channels.reset();
    currentAiKey = nullptr;
    parentMarker = NoParentMarker;
}

Clock* Current() {
    return recorder.get();
}

std::int64_t* PlaybackClockMicros() {
    return recorder && recorder->state >= 3 && recorder->state <= 5 ? &recorder->clockMicros : nullptr;
}

std::unique_ptr<Clock> Install(std::unique_ptr<Clock> clock) {
    // After the swap the parameter holds the former recorder and is handed back; a caller that
    // ignores the result destroys it.
    std::swap(recorder, clock);
    return clock;
}

void DestroyRecorder() {
    if (!recorder)
        return;
    // The channel sets are freed here while Current() still returns the recorder; it answers null
    // only after the reset below.
    for (Entry& entry : recorder->entries)
        entry.Reset();
    recorder.reset();
}

RegistrationHooks& Hooks() {
    return hooks;
}

std::int64_t NowMicros() {
    return Core::Clock::Data().gameMicros;
}

bool EntryObjectLive(const Entry& entry) {
    // The stored pointer is compared but not followed, so this may be asked about an object that
    // has already been destroyed.
    return entry.object && Objects::LiveFromToken(entry.objectToken) == entry.object;
}

std::uintptr_t ParentMarkerOf(const GameObject& object) {
    if ((object.flagWord & vur::ziz::ObjectFlags::Attached) && object.attachParent)
        return reinterpret_cast<std::uintptr_t>(object.attachParent);
    return NoParentMarker;
}

void SetEntryTimes(Entry& entry, std::int64_t time) {
    entry.lastKeyTime = entry.lastTransformTime = entry.lastKind8Time = entry.lastKind9Time =
        entry.lastFovTime = time;
    entry.playbackSums[0] = entry.playbackSums[1] = 0;
}

std::uint32_t TrackFlagsOf(const GameObject& object) {
    const std::uint8_t(&s)[16] = object.behaviour.settings;
    const int game = Core::CurrentGame();
    if (!AnyRecordingSetting(s))
        return s[11] ? Tracks::NotRecorded : 0;
    std::uint32_t flags = 0;
    if (s[10])
        flags |= Tracks::Animation;
    if (s[7])
        flags |= Tracks::ChannelGroup;
    if (s[4])
        flags |= Tracks::AnimationState;
    if (s[3])
        flags |= Tracks::Parent;
    if (s[8])
        flags |= Tracks::Position;
    if (s[9])
        flags |= Tracks::Rotation;
    if (s[12])
        flags |= Tracks::Ai;
    if (s[13])
        flags |= Tracks::Dynamics;
    if (s[14])
        flags |= Tracks::Attachment;
    if (s[15])
        flags |= Tracks::AnimationValues;
    // One setting chooses among several tracks and the first match wins, so an entry gets at most
    // one of them. In the first game, with no matching modifier, it adds none; if it was the only
    // setting, the flags stay 0 and the object is not registered.
    if (s[5]) {
        if (game == 2 && HasModifierWithPayload(object, SegmentChainKind)) {
            flags |= Tracks::SegmentChain;
        } else if (HasModifierWithPayload(object, HangingChainKind)) {
            flags |= Tracks::HangingChain;
            // The chain's own state places the object in the later games.
            if (game != 0)
                flags &= ~Tracks::Position;
        } else if ((object.flagWord & CarriesModifiers) && HasModifier(object, ModelInstancesKind)) {
            flags |= Tracks::ModelInstances;
        } else if (game != 0) {
            flags |= Tracks::FieldOfView;
        }
    }
    if (s[6] && game == 0)
        flags |= Tracks::ChainDeformation;
    if (game != 0 && hooks.scaleByteNegative && hooks.scaleByteNegative(object))
        flags |= Tracks::Scale;
    return flags;
}

std::uint16_t RingCapacity(const GameObject& object) {
    if (Core::CurrentGame() == 0)
        return 151;
    return (object.flagWord & vur::ziz::ObjectFlags::Visual) ? 166 : 126;
}

Entry* FindEntry(const GameObject* object) {
    if (!recorder || !object)
        return nullptr;
    for (Entry& entry : recorder->entries)
        if (entry.object == object)
            return &entry;
    return nullptr;
}

void RegisterObject(GameObject* object) {
    Clock* clock = recorder.get();
    if (!clock || !object || object->animation.aiEnabled == 0)
        return;
    const std::uint8_t(&s)[16] = object->behaviour.settings;
    if (!std::any_of(s + 3, s + 16, [](std::uint8_t b) { return b != 0; }))
        return;
    // Only an object that is both hidden and removed is refused; one of the two alone does not
    // keep it out.
    if (object->state.hidden && object->state.removed)
        return;
    // A second registration is ignored, so the existing entry keeps its history.
    if (FindEntry(object))
        return;
    const int game = Core::CurrentGame();
    if (game == 1 && hooks.listAllows && !hooks.listAllows())
        return;
    if (game == 2 && hooks.streamingStarted && !hooks.streamingStarted())
        return;
    const std::uint32_t flags = TrackFlagsOf(*object);
    if (flags == 0)
        return;

    Entry entry;
    entry.object = object;
    entry.objectToken = Objects::TokenOf(object);
    entry.tracks = flags;
    const std::int64_t now = NowMicros();
    SetEntryTimes(entry, now);
    if (flags != Tracks::NotRecorded)
        AddTracks(entry, *object);
    clock->entries.push_back(std::move(entry));
    // The local entry has been moved from, so the first keys are taken on the stored one. TakeKey
    // does nothing for a track the entry lacks, so the three calls need no test of the flags.
    Entry& added = clock->entries.back();
    if (added.Recorded()) {
        TakeKey(added, Tracks::Animation, now);
        TakeKey(added, Tracks::AnimationState, now);
        TakeKey(added, Tracks::Parent, now);
    }
    clock->forceCapture = true;
}

void UnregisterObject(GameObject* object) {
    if (!recorder || !object)
        return;
    std::vector<Entry>& entries = recorder->entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].object != object)
            continue;
        entries[i].Reset();
        // The last entry takes the freed slot, which changes the order of the list but leaves the
        // index valid; PlaybackStep relies on this and visits the same index again. The test
        // avoids moving the last entry onto itself.
        if (i + 1 != entries.size())
            entries[i] = std::move(entries.back());
        entries.pop_back();
        return;
    }
}

} // namespace Engine::World::Rewind
