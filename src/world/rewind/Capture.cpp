/*
 * Records objects over time by appending timed keys to their history rings. LogicStep adds keys at
 * set intervals, while requests such as CaptureTransformNow add them in between. A key's duration
 * is known only when the next one begins, so the previous key is closed before a new one is
 * appended. The shared Clock holds the entries, the frame table and a state that StartRecording,
 * Suspend and ResumeClock switch; RecordFrame closes the history and sets up playback at its end.
 */
#include "animation/tracks/TrackState.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "world/containers/WorldSession.h"
#include "world/objects/GameObject.h"
#include "world/rewind/RecorderSteps.h"
#include "world/view/WorldView.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Engine::World::Rewind {
namespace {

using vur::ziz::GameObject;

// The intervals are compared with a strict greater-than, so a key falls due once 100,000
// microseconds have passed, and a frame once 500,000 have.
constexpr std::int64_t KeyIntervalMicros = 99'999;
constexpr std::int64_t FrameIntervalMicros = 499'999;
constexpr std::int64_t AnimationStateIntervalMicros = 30'000'000;
constexpr std::int64_t ParentIntervalMicros = 5'000'000;

// Optional hook that CaptureWorldViewFov calls just before it ends the process; null means no
// call.
FatalExit fatalExit = nullptr;

// The frame-table value of a capture: the game's time scale in the second game.
std::uint32_t FrameValue() {
    // Stores the bits of the float, not a rounded number: a time scale of 1.0 becomes 0x3F800000.
    return Core::CurrentGame() == 1 ? std::bit_cast<std::uint32_t>(Core::App().timeScale) : 0;
}

// Writes the time since the last frame and moves on, wrapping at the table's end: with frameCount
// 4, index 3 is followed by 0. The clamp keeps the modulo from dividing by zero, and a clock that
// ran backwards counts as 0 ms.
void StoreFrame(Clock& clock, std::int64_t now) {
    const std::int64_t elapsed = std::max<std::int64_t>(now - clock.lastFrameMicros, 0);
    const std::uint32_t count = std::clamp<std::uint32_t>(clock.frameCount, 1, LargestFrameTable);
    clock.frames[clock.frameIndex % count] = {static_cast<std::uint32_t>(elapsed / 1000), FrameValue()};
    clock.frameIndex = (clock.frameIndex + 1) % count;
    clock.lastFrameMicros = now;
}

void TakeFirstKeys(Entry& entry, std::int64_t now, bool withParent) {
    TakeKey(entry, Tracks::Animation, now);
    TakeKey(entry, Tracks::AnimationState, now);
    if (withParent)
        TakeKey(entry, Tracks::Parent, now);
}

// The latest kind-1 key of the entry, when it holds a start-animation record, with its age in seconds.
const ValueRecord* AnimationPart(Entry& entry, std::int64_t now, float& seconds) {
    HistoryRing* ring = entry.Ring(Tracks::Animation);
    SnapshotEntry* last = ring ? ring->Last() : nullptr;
    if (!last)
        return nullptr;
    // The age is set even when the key proves too short and null is returned; a key taken
    // 2,500,000 microseconds ago gives 2.5.
    seconds = static_cast<float>(static_cast<double>(now - last->keyTime) * 1e-6);
    const ValueRecord& key = ring->KeyOf(*last);
    return key.recordLength >= 20 ? &key : nullptr;
}

} // namespace

std::int64_t ReserveCapMicros() {
    return Core::CurrentGame() == 0 ? 9'000'000 : 7'000'000;
}

void SetFatalExitForTesting(FatalExit exit) {
    fatalExit = exit;
}

// Does nothing when the entry has no ring for the flag, so callers can ask for any track without
// checking first.
void TakeKey(Entry& entry, std::uint32_t flag, std::int64_t now) {
    HistoryRing* ring = entry.Ring(flag);
    if (!ring || ring->capacity == 0)
        return;
    if (IsTransformTrack(flag)) {
        AppendTransformKey(entry, flag, now);
        return;
    }
    // Must come before Append, which makes the new key the last one; the old key's duration would
    // otherwise be lost.
    if (const SnapshotEntry* last = ring->Last())
        ring->StoreDelta(now - last->keyTime);
    float seconds = 0.0f;
    const ValueRecord* part = flag == Tracks::Ai ? AnimationPart(entry, now, seconds) : nullptr;
    SnapshotEntry& added = ring->Append(0);
    added.keyTime = now;
    CaptureObject(ring->KeyOf(added), added, ring->kind, entry.object, part, seconds);
    // These times feed the interval checks in LogicStep, and parentMarker lets it notice a change
    // of parent since this key.
    switch (flag) {
    case Tracks::Animation:
        entry.lastTransformTime = now;
        break;
    case Tracks::AnimationState:
        entry.lastKind8Time = now;
        break;
    case Tracks::Parent:
        entry.lastKind9Time = now;
        entry.parentMarker = ParentMarkerOf(*entry.object);
        break;
    case Tracks::FieldOfView:
        entry.lastFovTime = now;
        break;
    default:
        break;
    }
}

void AppendTransformKey(Entry& entry, std::uint32_t flag, std::int64_t now) {
    HistoryRing* ring = entry.Ring(flag);
    if (!ring || ring->capacity == 0)
        return;
    if (SnapshotEntry* last = ring->Last()) {
        ring->StoreDelta(now - last->keyTime);
        // A forced change from A to B at 150 ms, with A keyed at 100 ms, leaves A lasting 50 ms,
        // then A again at 150 ms with no duration, then B at 150 ms. Without the repeat, playback
        // could blend from A to B over those 50 ms.
        if (entry.force) {
            // The same place again at now, so that playback jumps across the change.
            const SnapshotEntry& before = *ring->Last();
            SnapshotEntry& repeat = ring->Append(0);
            // In a ring of one slot the repeat is the same entry as the one before, and memcpy
            // must not be given overlapping memory.
            if (&repeat != &before && repeat.bytes.size() == before.bytes.size())
                std::memcpy(repeat.bytes.data(), before.bytes.data(), before.bytes.size());
            repeat.keyTime = now;
        }
    }
    SnapshotEntry& added = ring->Append(0);
    added.keyTime = now;
    CaptureObject(ring->KeyOf(added), added, static_cast<int>(flag), entry.object, nullptr, 0.0f);
}

void LogicStep() {
    Clock* clock = Current();
    if (!clock)
        return;
    const std::int64_t now = NowMicros();
    // The reserve grows by one step up to the cap. The first step only marks the clock started,
    // and a forced capture with an empty reserve adds nothing.
    if (clock->started && (clock->reserveMicros > 0 || !clock->forceCapture))
        clock->reserveMicros = std::min(clock->reserveMicros + clock->stepMicros, ReserveCapMicros());
    else
        clock->started = true;

    const bool frame = now - clock->lastFrameMicros > FrameIntervalMicros || clock->forceCapture;
    if (frame) {
        StoreFrame(*clock, now);
        clock->forceCapture = false;
    }

    std::vector<Entry>& entries = clock->entries;
    // The index moves on only past live entries. A removed entry is replaced by the last one,
    // which is then checked at the same index: if A of A, B, C is gone, C takes its place and
    // comes next. The order of entries is not kept.
    for (std::size_t i = 0; i < entries.size();) {
        Entry& entry = entries[i];
        if (!EntryObjectLive(entry)) {
            // The object went without unregistering (a registry cleared at once).
            entry.Reset();
            // Skipped for the last entry, which would otherwise be moved onto itself.
            if (i + 1 != entries.size())
                entry = std::move(entries.back());
            entries.pop_back();
            continue;
        }
        ++i;
        if (!entry.Recorded())
            continue;
        entry.age += clock->stepMicros;
        if (now - entry.lastKeyTime > KeyIntervalMicros || frame || entry.force) {
            AppendTransformKey(entry, Tracks::Position, now);
            AppendTransformKey(entry, Tracks::Rotation, now);
            TakeKey(entry, Tracks::ChannelGroup, now);
            TakeKey(entry, Tracks::ChainDeformation, now);
            entry.lastKeyTime = now;
        }
        if (now - entry.lastKind8Time > AnimationStateIntervalMicros)
            TakeKey(entry, Tracks::AnimationState, now);
        // A changed parent is keyed on the next step; an unchanged one about every five seconds.
        if (entry.Ring(Tracks::Parent) && (ParentMarkerOf(*entry.object) != entry.parentMarker ||
                                           now - entry.lastKind9Time > ParentIntervalMicros))
            TakeKey(entry, Tracks::Parent, now);
        // These tracks are keyed only when a frame closes, far less often than position and
        // rotation.
        if (frame)
            for (std::uint32_t flag :
                 {Tracks::Scale, Tracks::Ai, Tracks::Dynamics, Tracks::Attachment, Tracks::AnimationValues,
                  Tracks::HangingChain, Tracks::SegmentChain, Tracks::ModelInstances})
                TakeKey(entry, flag, now);
        // Cleared only now because the Position and Rotation calls above both read it to add their
        // repeated key.
        entry.force = 0;
    }
}

void StartRecording() {
    Clock* clock = Current();
    if (!clock)
        return;
    if (clock->entries.empty()) {
        clock->state = 0;
        return;
    }
    clock->state = 1;
    const std::int64_t now = NowMicros();
    clock->lastFrameMicros = now;
    for (Entry& entry : clock->entries) {
        if (!entry.Recorded() || !EntryObjectLive(entry))
            continue;
        SetEntryTimes(entry, now);
        // Leaves out the Parent key, which LogicStep takes when the marker differs or the interval
        // has passed.
        TakeFirstKeys(entry, now, false);
    }
}

// Closes the current frame and every live ring at the same moment, so that playback can run back
// from there. Returns the clock's key unit, or 1000 without a clock.
std::uint32_t RecordFrame() {
    Clock* clock = Current();
    if (!clock)
        return 1000;
    const std::int64_t now = NowMicros();
    // Read before StoreFrame advances frameIndex, because playback starts from the frame being
    // written and not from the next one.
    const std::uint32_t written = clock->frameIndex;
    StoreFrame(*clock, now);
    // A rewind starts from the frame just closed, at the present.
    clock->clockMicros = now;
    clock->playbackFrame = static_cast<std::int32_t>(written);
    clock->frameRemainderMicros = static_cast<std::int64_t>(clock->frames[written].milliseconds) * 1000;
    for (Entry& entry : clock->entries) {
        if (!entry.Recorded() || !EntryObjectLive(entry))
            continue;
        // Tracks that get no new key below would otherwise keep an unfinished newest key that does
        // not reach up to now.
        for (HistoryRing& ring : entry.rings)
            if (const SnapshotEntry* last = ring.Last())
                ring.StoreDelta(now - last->keyTime);
        AppendTransformKey(entry, Tracks::Position, now);
        AppendTransformKey(entry, Tracks::Rotation, now);
        entry.lastKeyTime = now;
        // Playback starts at the end of every ring's newest key.
        for (HistoryRing& ring : entry.rings) {
            const std::uint16_t count = ring.Count();
            if (!ring.channelState || count == 0)
                continue;
            const ValueRecord* last = ring.LastKey();
            // A ring holding five keys starts at key index 4, counted from the oldest.
            ring.channelState->keyIndex = static_cast<std::uint16_t>(count - 1);
            ring.channelState->time = last ? Animation::KeySeconds(*last) : 0.0;
            ring.channelState->flags = 0;
        }
        entry.playbackSums[0] = entry.playbackSums[1] = 0;
    }
    return clock->keyUnit;
}

void Suspend() {
    Clock* clock = Current();
    if (!clock)
        return;
    if (clock->entries.empty()) {
        clock->state = 0;
        return;
    }
    // ResumeClock measures the length of the pause from this time.
    clock->suspendedAtMicros = NowMicros();
    clock->state = 6;
}

void ResumeClock() {
    Clock* clock = Current();
    if (!clock)
        return;
    if (clock->entries.empty()) {
        clock->state = 0;
        return;
    }
    // Only a stopped clock has time to make up; a running one is left as it is.
    const bool stopped = clock->state == 6 || clock->state == 0;
    clock->state = 1;
    // Suspended at 10 s and resumed at 13 s, the shift is 3 s: a key taken at 9.9 s moves to 12.9
    // s and is still 0.1 s old, so the pause does not count as recorded time.
    const std::int64_t shift = stopped ? NowMicros() - clock->suspendedAtMicros : 0;
    clock->lastFrameMicros += shift;
    for (Entry& entry : clock->entries) {
        entry.lastKeyTime += shift;
        entry.lastTransformTime += shift;
        entry.lastKind9Time += shift;
        // Only the newest key is still open; older ones already have their durations stored.
        for (HistoryRing& ring : entry.rings)
            if (SnapshotEntry* last = ring.Last())
                last->keyTime += shift;
    }
    clock->suspendedAtMicros = NowMicros();
}

void ResetHistory() {
    Clock* clock = Current();
    if (!clock)
        return;
    if (clock->entries.empty()) {
        clock->state = 0;
        return;
    }
    // Brings a suspended clock back to state 1 before its history is dropped.
    if (clock->state == 6)
        ResumeClock();
    clock->frames = {};
    clock->frameIndex = 0;
    clock->playbackFrame = -1;
    clock->frameRemainderMicros = 0;
    clock->reserveMicros = 0;
    clock->reserveCounter = 0;
    const std::int64_t now = NowMicros();
    clock->lastFrameMicros = now;
    for (Entry& entry : clock->entries) {
        if (!entry.Recorded() || !EntryObjectLive(entry))
            continue;
        const GameObject& object = *entry.object;
        // Objects that meet both conditions keep their rings and times through the reset.
        if (object.animation.aiEnabled != 0 && object.behaviour.settings[11] != 0)
            continue;
        SetEntryTimes(entry, now);
        entry.age = 0;
        entry.currentAiKey = nullptr;
        // The rings are emptied first so that the new keys become the start of the history.
        for (HistoryRing& ring : entry.rings)
            ring.Clear();
        TakeFirstKeys(entry, now, true);
    }
}

// Appends an Animation key, not a position key; force only leaves a mark that makes the next
// LogicStep key position and rotation without waiting for the interval. Ignored in clock states 3
// to 5.
void CaptureTransformNow(GameObject* object, std::int32_t force) {
    Clock* clock = Current();
    Entry* entry = FindEntry(object);
    if (!clock || !entry || !entry->Recorded() || (clock->state >= 3 && clock->state <= 5))
        return;
    if (force)
        entry->force = 1;
    std::int64_t when = NowMicros();
    // The offset moves the key into the past: 0.25 s makes it 250,000 microseconds earlier.
    // Negative, infinite and NaN values are ignored, as llround has no defined result for the last
    // two.
    const double offset = static_cast<double>(clock->requestOffset);
    if (std::isfinite(offset) && offset > 0.0)
        when -= static_cast<std::int64_t>(std::llround(offset * 1e6));
    // Keys stay in time order: a request never lands before the key it follows.
    if (HistoryRing* ring = entry->Ring(Tracks::Animation))
        if (const SnapshotEntry* last = ring->Last())
            when = std::max(when, last->keyTime);
    TakeKey(*entry, Tracks::Animation, when);
}

void RecordAnimationRequest(GameObject* object, std::uint8_t requestVariant) {
    const Clock* clock = Current();
    if (!clock || clock->state != 1)
        return;
    // The variant is passed as the force argument, so any nonzero variant also forces transform
    // keys.
    CaptureTransformNow(object, requestVariant);
}

// Sets the request offset for the life of the scope and puts the old one back at its end, so
// nested scopes must end in reverse order.
RequestOffsetScope::RequestOffsetScope(float seconds) {
    if (Clock* clock = Current()) {
        saved_ = clock->requestOffset;
        clock->requestOffset = seconds;
    }
}

RequestOffsetScope::~RequestOffsetScope() {
    if (Clock* clock = Current())
        clock->requestOffset = saved_;
}

namespace Track {

void CaptureFrame(Entry& entry, float secondsBack) {
    const Clock* clock = Current();
    if (!clock || !entry.Recorded() || !EntryObjectLive(entry) || (clock->state >= 3 && clock->state <= 5))
        return;
    // The earlier time also becomes lastKind8Time, so the next periodic key is due 30 s after that
    // moment and not after this call.
    TakeKey(entry, Tracks::AnimationState, NowMicros() - static_cast<std::int64_t>(secondsBack * 1e6f));
}

} // namespace Track

// Appends its key by hand because TakeKey has no way to pass the view index. Having no current
// world ends the process.
void CaptureWorldViewFov(GameObject* object, std::uint32_t viewIndex) {
    Entry* entry = FindEntry(object);
    HistoryRing* ring = entry ? entry->Ring(Tracks::FieldOfView) : nullptr;
    if (!ring || ring->capacity == 0)
        return;
    const vur::ziz::WorldContainer* world = Session().currentWorld;
    if (!world) {
        Log::Error("CaptureMovieSyncWorldViewFovNow requires a current world");
        if (fatalExit)
            fatalExit();
        // _Exit runs no destructors or exit handlers, so the log is closed explicitly first.
        Log::Close();
        std::_Exit(EXIT_FAILURE);
    }
    CheckWorldViewIndex(viewIndex, "CaptureMovieSyncWorldViewFovNow");
    const std::int64_t now = NowMicros();
    if (const SnapshotEntry* last = ring->Last())
        ring->StoreDelta(now - last->keyTime);
    SnapshotEntry& added = ring->Append(0);
    added.keyTime = now;
    const float fov = world->view.fov;
    // The index goes to bytes 4 to 7 and the field of view to bytes 8 to 11, so the entry's buffer
    // must hold at least 12 bytes.
    std::memcpy(added.bytes.data() + 4, &viewIndex, 4);
    std::memcpy(added.bytes.data() + 8, &fov, 4);
    entry->lastFovTime = now;
}

} // namespace Engine::World::Rewind
