// Joining queued streams to a group at a time on its timeline, and handing an ended stream over to its
// successor at its last frame. Everything is checked before anything changes, except the preparation of
// the joiners and successors, which a failure undoes by stopping them and marking them failed.
#include "audio/output/DeviceOperations.h"

#include <algorithm>
#include <cmath>

namespace Engine::Audio::Output {

namespace {

// Schedules fresh queued streams to begin at an exact frame of a timeline that is already laid
// out. A fresh stream's counts are shifted so that its first frame carries the start frame's
// number, its buffers are filled, and a start chain names the stream it is measured against before
// ScheduleStart is called. JoinGroup keeps the old members and adds the joiners; HandOver moves
// the successor into the record under the outgoing handle and keeps the old source as its retiring
// part. Both then recompute granules and limit, since a new rate can change the step.
constexpr double Frames63 = 9223372036854775808.0; // 2 to the 63rd

ALint JoinSourceState(ALuint source) {
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

// Looks only at the entries before the index, so a list is free of repeats once this has held for
// every index.
bool Distinct(std::span<const Handle> handles, std::size_t index) {
    return std::find(handles.begin(), handles.begin() + static_cast<std::ptrdiff_t>(index), handles[index]) ==
           handles.begin() + static_cast<std::ptrdiff_t>(index);
}

// A stream that may start at the time: in no group, not started, with frames written and none consumed.
bool FreshStream(const NativeVoice& voice, double seconds) {
    // The zero counts are what PlaceAtStartFrame relies on when it shifts them. The bound of 2 to
    // the 63rd keeps the start frame within a signed 64-bit count.
    const NativeStream& stream = *voice.stream;
    return !stream.group && JoinSourceState(voice.source) == AL_INITIAL && stream.written.load() > 0 &&
           stream.consumed.load() == 0 && stream.queued == 0 &&
           static_cast<double>(stream.rate) * seconds < Frames63;
}

// Puts a fresh stream's first frame at its start frame of the group's timeline.
void PlaceAtStartFrame(NativeStream& stream, std::uint64_t start) {
    // Moving the counts by the same number keeps their distances: at start 24000 a stream with
    // 4800 frames written has consumed 24000 and written 28800. Queued is added to, not set,
    // because HandOver has already queued the successor's frames when it comes here.
    stream.consumed.store(start);
    stream.base = start;
    stream.queued += start;
    stream.written.store(stream.written.load() + start);
}

// Clearing the chain as well leaves the failed stream with no start frame or anchor to be started
// by.
void Abandon(NativeVoice& voice) {
    alSourceStop(voice.source);
    voice.stream->state = StreamState::Failed;
    voice.stream->chain = StartChain{};
}

} // namespace

// The members are either a whole existing group or one stream without a group, and come first in
// the list; the first of them is the anchor of all joiners. The time is in seconds on their common
// timeline.
bool JoinGroup(Device& device, std::span<const Handle> members, std::span<const Handle> joiners,
               double seconds) {
    const std::size_t total = members.size() + joiners.size();
    if (members.empty() || joiners.empty() || total > GroupCapacity || !std::isfinite(seconds) ||
        seconds < 0.0)
        return false;
    std::array<Handle, GroupCapacity> handles{};
    std::copy(members.begin(), members.end(), handles.begin());
    std::copy(joiners.begin(), joiners.end(), handles.begin() + static_cast<std::ptrdiff_t>(members.size()));
    std::array<NativeVoice*, GroupCapacity> voices{};
    for (std::size_t i = 0; i < total; ++i) {
        voices[i] = FindVoice(device, handles[i]);
        if (!voices[i] || !voices[i]->stream->queuedMode || !Distinct(std::span(handles.data(), total), i))
            return false;
        const std::int32_t state = RefreshStream(device, *voices[i], false);
        if (state == StreamState::Stopped || state == StreamState::Failed)
            return false;
    }
    NativeVoice& first = *voices[0];
    const std::shared_ptr<NativeGroup> existing = first.stream->group;
    if (!existing && members.size() != 1)
        return false;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const NativeStream& stream = *voices[i]->stream;
        if (stream.group != existing)
            return false;
        const double at = static_cast<double>(stream.rate) * seconds;
        // The members must have frames up to the start, at 48000 and half a second 24000 of them;
        // the small allowance absorbs rounding in the product. For a playing source written frames
        // are not enough, they must be queued as well.
        if (at > static_cast<double>(stream.written.load()) + 0.00000001)
            return false;
        if (JoinSourceState(voices[i]->source) == AL_PLAYING &&
            at > static_cast<double>(stream.queued) + 0.00000001)
            return false;
    }
    std::uint64_t joinersWithoutSlot = 0;
    for (std::size_t i = members.size(); i < total; ++i) {
        if (!FreshStream(*voices[i], seconds))
            return false;
        joinersWithoutSlot += voices[i]->holdsSlot ? 0 : 1;
    }
    // With distinct handles and one common group, equal counts prove that no member was left out.
    if (existing && existing->count != members.size())
        return false;
    if (first.holdsSlot && FreeSlots(device) < joinersWithoutSlot)
        return false;
    std::array<std::uint32_t, GroupCapacity> rates{};
    for (std::size_t i = 0; i < total; ++i)
        rates[i] = voices[i]->stream->rate;
    const std::uint64_t divisor = StepDivisor(device, std::span(rates.data(), total));
    if (alGetError() != AL_NO_ERROR)
        return false;
    for (std::size_t i = 0; i < total; ++i)
        if (voices[i]->stream->capacity < voices[i]->stream->rate / divisor)
            return false;

    std::shared_ptr<NativeGroup> group = existing;
    if (!group) {
        group = std::make_shared<NativeGroup>();
        group->state = first.stream->state;
        group->started = JoinSourceState(first.source) != AL_INITIAL;
    }
    bool prepared = true;
    for (std::size_t i = members.size(); i < total && prepared; ++i) {
        NativeVoice& joiner = *voices[i];
        NativeStream& stream = *joiner.stream;
        const std::uint64_t start = StartFrame(stream.rate, seconds);
        PlaceAtStartFrame(stream, start);
        prepared = RefillStream(device, joiner, stream.written.load());
        stream.state = first.stream->state;
        stream.chain = StartChain{};
        stream.chain.anchor = handles[0];
        stream.chain.startFrame = start;
        stream.chain.valid = true;
        prepared = prepared && ScheduleStart(device, joiner, first.stream->state != StreamState::Playing);
    }
    if (!prepared || alGetError() != AL_NO_ERROR) {
        // Includes joiners the loop did not reach, so they all end up failed alike. A new group
        // has not been given to any stream yet and just goes away.
        for (std::size_t i = members.size(); i < total; ++i)
            Abandon(*voices[i]);
        return false;
    }
    // From here nothing is refused. The old members get new granules too: a stream alone at 48000
    // on a 48000 device steps by 1 frame, and by 160 once a 44100 joiner brings the divisor to
    // 300.
    for (std::size_t i = 0; i < total; ++i) {
        group->members[i] = handles[i];
        voices[i]->stream->group = group;
        voices[i]->stream->granule = static_cast<std::uint32_t>(voices[i]->stream->rate / divisor);
        if (i >= members.size() && first.holdsSlot && !voices[i]->holdsSlot) {
            voices[i]->holdsSlot = true;
            ++device.activeSlotsInUse;
        }
    }
    group->count = total;
    // The limit counts steps, so the old value means nothing after a change of granule.
    group->limit.store(static_cast<std::int64_t>(GroupLimit(device, *group)));
    return true;
}

// Even places in the list hold outgoing streams, odd ones their successors. The outgoing handle
// goes on to name the successor, so callers keep using it; the successor's own handle is gone.
bool HandOver(Device& device, std::span<const HandOverPair> pairs, double seconds) {
    const std::size_t n = pairs.size();
    if (n == 0 || n > GroupCapacity || !std::isfinite(seconds) || seconds < 0.0)
        return false;
    std::array<Handle, 2 * GroupCapacity> handles{};
    for (std::size_t i = 0; i < n; ++i) {
        handles[2 * i] = pairs[i].outgoing;
        handles[2 * i + 1] = pairs[i].successor;
    }
    std::array<NativeVoice*, 2 * GroupCapacity> voices{};
    for (std::size_t i = 0; i < 2 * n; ++i) {
        voices[i] = FindVoice(device, handles[i]);
        if (!voices[i] || !voices[i]->stream->queuedMode || voices[i]->retiring ||
            !Distinct(std::span(handles.data(), 2 * n), i))
            return false;
    }
    std::shared_ptr<NativeGroup> group;
    std::array<std::shared_ptr<NativeVoice>, GroupCapacity> copies;
    for (std::size_t i = 0; i < n; ++i) {
        NativeVoice& outgoing = *voices[2 * i];
        NativeVoice& successor = *voices[2 * i + 1];
        const NativeStream& ending = *outgoing.stream;
        const std::int32_t state = RefreshStream(device, outgoing, false);
        // The time must fall on the end of the outgoing stream: at 44100 and 2.0 seconds it must
        // have written 88200 frames, so the successor neither overlaps it nor leaves a gap.
        if (!ending.ended.load() || ending.chain.valid || state == StreamState::Stopped ||
            state == StreamState::Failed || ending.written.load() != StartFrame(ending.rate, seconds))
            return false;
        // The successor takes over the outgoing stream's slot. One of its own would stay counted
        // after the exchange with no voice holding it.
        if (successor.holdsSlot || !FreshStream(successor, seconds))
            return false;
        if (i == 0)
            group = ending.group;
        if ((n > 1 && !ending.group) || ending.group != group)
            return false;
        copies[i] = std::make_shared<NativeVoice>(outgoing);
    }

    // The step divisor over the rates the members will have once the successors take over.
    std::array<std::uint32_t, GroupCapacity> rates{};
    std::array<const NativeStream*, GroupCapacity> future{};
    std::size_t memberCount = 0;
    const auto successorOf = [&](Handle handle) -> const NativeStream* {
        for (std::size_t i = 0; i < n; ++i)
            if (pairs[i].outgoing == handle)
                return voices[2 * i + 1]->stream.get();
        return nullptr;
    };
    if (group) {
        for (const Handle member : MemberHandles(*group)) {
            const NativeStream* successor = successorOf(member);
            const NativeVoice* voice = FindVoice(device, member);
            future[memberCount] = successor ? successor : voice->stream.get();
            rates[memberCount] = future[memberCount]->rate;
            ++memberCount;
        }
    } else {
        future[0] = voices[1]->stream.get();
        rates[0] = future[0]->rate;
        memberCount = 1;
    }
    const std::uint64_t divisor = StepDivisor(device, std::span(rates.data(), memberCount));
    for (std::size_t i = 0; i < memberCount; ++i)
        if (future[i]->capacity < future[i]->rate / divisor)
            return false;
    for (std::size_t i = 0; i < n; ++i) {
        NativeVoice& successor = *voices[2 * i + 1];
        // A trial fill before the shift: a successor that does not fit completely into the buffer
        // queue is refused here, before any stream is marked failed.
        RefillStream(device, successor, successor.stream->written.load());
        if (successor.stream->queued != successor.stream->written.load() ||
            !successor.stream->pending.empty())
            return false;
    }
    if (!group) {
        NativeVoice& outgoing = *voices[0];
        group = std::make_shared<NativeGroup>();
        group->members[0] = pairs[0].outgoing;
        group->count = 1;
        group->state = outgoing.stream->state;
        group->started = JoinSourceState(outgoing.source) != AL_INITIAL;
        outgoing.stream->group = group;
    }

    bool prepared = true;
    for (std::size_t i = 0; i < n && prepared; ++i) {
        NativeVoice& outgoing = *voices[2 * i];
        NativeVoice& successor = *voices[2 * i + 1];
        NativeStream& stream = *successor.stream;
        const std::uint64_t start = StartFrame(stream.rate, seconds);
        PlaceAtStartFrame(stream, start);
        prepared = RefillStream(device, successor, stream.written.load());
        stream.state = outgoing.stream->state;
        stream.restarts = outgoing.stream->restarts;
        stream.chain = StartChain{};
        stream.chain.anchor = pairs[i].outgoing;
        stream.chain.startFrame = start;
        // The anchor handle will name the successor itself after the exchange below, so the chain
        // also carries the copy of the outgoing voice.
        stream.chain.anchorRecord = copies[i];
        stream.chain.valid = true;
        prepared = prepared && ScheduleStart(device, successor, false);
    }
    if (!prepared || alGetError() != AL_NO_ERROR) {
        for (std::size_t i = 0; i < n; ++i)
            Abandon(*voices[2 * i + 1]);
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        NativeVoice& outgoing = *voices[2 * i];
        NativeVoice& successor = *voices[2 * i + 1];
        const bool holdsSlot = outgoing.holdsSlot;
        const std::shared_ptr<NativeVoice> retiring = copies[i];
        // The slot stays with the handle's record and is already counted, so the copy must not
        // hold it as well. Out of the group, the retiring stream no longer bears on the members'
        // common limit.
        retiring->holdsSlot = false;
        retiring->stream->group.reset();
        retiring->stream->granule = 1;
        successor.stream->group = group;
        outgoing = std::move(successor);
        outgoing.holdsSlot = holdsSlot;
        outgoing.retiring = retiring;
        device.voices.erase(pairs[i].successor);
        ++device.retiringCount;
    }
    for (const Handle member : MemberHandles(*group)) {
        NativeStream& stream = *FindVoice(device, member)->stream;
        stream.granule = static_cast<std::uint32_t>(stream.rate / divisor);
    }
    group->limit.store(static_cast<std::int64_t>(GroupLimit(device, *group)));
    return true;
}

} // namespace Engine::Audio::Output
