// Groups: streams that start, pause, stop and run dry together, advancing in common steps even when
// their rates differ. Callback groups stay in step through the mixer callback and the shared limit word,
// queued groups through the device thread's refill.
#include "audio/output/DeviceOperations.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Engine::Audio::Output {

namespace {

// Keeps the streams of a group in step by counting steps instead of frames: a member's granule is
// its rate divided by a common divisor, so a step lasts equally long at different rates.
// ControlGroup forms a group on first use and applies the operation; ServeGroup picks the callback
// or the queued path. Both note the unfinished members, take the common limit from GroupLimit and
// start sources in one call. The callback path publishes the limit in the shared atomic word, the
// queued path refills OpenAL buffers up to it. A failed group start marks every member failed.
struct NotedMember {
    NativeVoice* voice = nullptr;
    ALint sourceState = AL_INITIAL;
    std::uint64_t consumed = 0;
    bool awaiting = false; // its start waits for the device thread (emulated start delay)
};

// The preset matters: on an error alGetSourcei writes nothing and the source reads as initial,
// which is why ControlGroup looks at alGetError after its queries and before it forms a group.
ALint GroupSourceState(ALuint source) {
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

// Refreshes every member without restarting it and notes those that have not finished, with their OpenAL
// state and consumed count; false when one is stopped or failed.
bool NoteMembers(Device& device, const NativeGroup& group, std::array<NotedMember, GroupCapacity>& noted,
                 std::size_t& count) {
    count = 0;
    for (const Handle member : MemberHandles(group)) {
        NativeVoice* voice = FindVoice(device, member);
        if (!voice)
            continue;
        const std::int32_t state = RefreshStream(device, *voice, false);
        if (state == StreamState::Stopped || state == StreamState::Failed)
            return false;
        // Finished members are left out, so they neither hold back a restart nor get started
        // again. The entries are packed, and an index into them is not an index into the group's
        // members.
        if (state == StreamState::Finished)
            continue;
        NotedMember& entry = noted[count++];
        entry.voice = voice;
        entry.sourceState = GroupSourceState(voice->source);
        entry.consumed = voice->stream->consumed.load(std::memory_order_acquire);
        entry.awaiting = voice->stream->chain.valid && voice->stream->chain.awaitingEmulatedStart;
    }
    return true;
}

// Counts a slot once per voice, however often it is called. It does not look for a free one;
// ControlGroup first compares FreeSlots with the number of voices that lack a slot.
void GiveSlot(Device& device, NativeVoice& voice) {
    if (!voice.holdsSlot) {
        voice.holdsSlot = true;
        ++device.activeSlotsInUse;
    }
}

void FailGroup(Device& device, NativeGroup& group) {
    group.state = StreamState::Failed;
    for (const Handle member : MemberHandles(group))
        if (NativeVoice* voice = FindVoice(device, member))
            voice->stream->state = StreamState::Failed;
}

// Raises the limit word to the limit unless a callback member latched it.
void RaiseLimit(NativeGroup& group, std::uint64_t limit) {
    // A failed exchange reloads the word, so the loop tests latch and value afresh and cannot
    // overwrite a latch set meanwhile. The word only goes up here: 40 becomes 48 for a limit of
    // 48, and stays 40 for a limit of 38.
    std::int64_t word = group.limit.load(std::memory_order_acquire);
    while ((word & LimitLatch) == 0 && word < static_cast<std::int64_t>(limit))
        if (group.limit.compare_exchange_weak(word, static_cast<std::int64_t>(limit),
                                              std::memory_order_acq_rel))
            break;
}

// The limit is published in any state, but sources are started only in a playing group and only
// once no unfinished member is playing, so that they start again together. True also means that
// there was nothing to do yet.
bool ServeCallbackGroup(Device& device, NativeGroup& group) {
    const std::uint64_t limit = GroupLimit(device, group);
    RaiseLimit(group, limit);
    if (group.state != StreamState::Playing)
        return true;
    std::array<NotedMember, GroupCapacity> noted{};
    std::size_t count = 0;
    if (!NoteMembers(device, group, noted, count))
        return false;
    bool anyPlaying = false;
    bool anyPaused = false;
    for (std::size_t i = 0; i < count; ++i) {
        anyPlaying = anyPlaying || noted[i].sourceState == AL_PLAYING;
        anyPaused = anyPaused || noted[i].sourceState == AL_PAUSED;
    }
    if (count == 0 || anyPlaying)
        return true;
    std::array<ALuint, GroupCapacity> sources{};
    const std::int64_t word = group.limit.load(std::memory_order_acquire);
    if ((word & LimitLatch) != 0) {
        // Resumed under the old, latched limit: raising it first would let the paused members run
        // on past the ones that have already stopped.
        if (anyPaused) {
            std::size_t paused = 0;
            for (std::size_t i = 0; i < count; ++i)
                if (noted[i].sourceState == AL_PAUSED) {
                    PrimeCallbackFeed(*noted[i].voice);
                    sources[paused++] = noted[i].voice->source;
                }
            alSourcePlayv(static_cast<ALsizei>(paused), sources.data());
            return true;
        }
        // The latch stays until there is a step beyond it. Latched at 48, a limit of 48 leaves the
        // group waiting; a limit of 50 replaces the word and with it the latch, which RaiseLimit
        // would not do.
        if ((word & ~LimitLatch) >= static_cast<std::int64_t>(limit))
            return true;
        group.limit.store(static_cast<std::int64_t>(limit), std::memory_order_release);
    }
    // A member with nothing beyond its consumed count would run dry at once and fall out of step,
    // so the whole group waits for its frames.
    for (std::size_t i = 0; i < count; ++i)
        if (noted[i].sourceState != AL_PAUSED &&
            noted[i].voice->stream->written.load(std::memory_order_acquire) <= noted[i].consumed)
            return true;
    alGetError();
    for (std::size_t i = 0; i < count; ++i) {
        PrimeCallbackFeed(*noted[i].voice);
        sources[i] = noted[i].voice->source;
    }
    alSourcePlayv(static_cast<ALsizei>(count), sources.data());
    if (alGetError() != AL_NO_ERROR) {
        alSourceStopv(static_cast<ALsizei>(count), sources.data());
        FailGroup(device, group);
        return false;
    }
    group.started = true;
    for (std::size_t i = 0; i < count; ++i) {
        // A paused source goes on from its offset and keeps its base. The others begin again at
        // offset zero, so their base moves to the frames consumed so far; a first start, with none
        // consumed, is not counted as a restart.
        if (noted[i].sourceState == AL_PAUSED)
            continue;
        NativeStream& stream = *noted[i].voice->stream;
        stream.base = noted[i].consumed;
        if (noted[i].sourceState == AL_STOPPED && noted[i].consumed > 0)
            ++stream.restarts;
    }
    return true;
}

// Frames a queued member could have in OpenAL buffers: what is queued, and the pending blocks that the
// free places of the buffer queue would take.
std::uint64_t QueueableFrames(const NativeStream& stream) {
    std::uint64_t frames = stream.queued;
    std::size_t places =
        stream.queue.size() < QueuedBufferLimit ? QueuedBufferLimit - stream.queue.size() : 0;
    for (const PendingBlock& block : stream.pending) {
        if (places-- == 0)
            break;
        frames += block.frames - block.moved;
    }
    return frames;
}

// Plays the retiring sources (of hand-overs) that wait, initial or paused, with their streams.
std::size_t AddWaitingRetiring(NativeVoice& voice, std::array<ALuint, 2 * GroupCapacity>& sources,
                               std::size_t count) {
    // The stream is marked playing already here, so the caller must play the returned sources. The
    // array has room for one own and one retiring source per member.
    if (!voice.retiring || !voice.retiring->stream)
        return count;
    const ALint state = GroupSourceState(voice.retiring->source);
    if (state == AL_INITIAL || state == AL_PAUSED) {
        voice.retiring->stream->state = StreamState::Playing;
        sources[count++] = voice.retiring->source;
    }
    return count;
}

bool ServeQueuedGroup(Device& device, NativeGroup& group) {
    std::array<NotedMember, GroupCapacity> noted{};
    std::size_t count = 0;
    if (!NoteMembers(device, group, noted, count))
        return false;
    if (count == 0)
        return true;
    // A member whose start waits for the device thread (emulated start delay) takes part in the common
    // limit only: it starts when its anchor gets to its start frame.
    std::array<NotedMember, GroupCapacity> present{};
    std::size_t presentCount = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (!noted[i].awaiting)
            present[presentCount++] = noted[i];
    std::array<ALuint, 2 * GroupCapacity> sources{};
    const auto countIn = [&](ALint state) {
        return static_cast<std::size_t>(
            std::count_if(present.begin(), present.begin() + static_cast<std::ptrdiff_t>(presentCount),
                          [&](const NotedMember& entry) { return entry.sourceState == state; }));
    };
    const std::size_t stopped = countIn(AL_STOPPED);
    const std::size_t playing = countIn(AL_PLAYING);
    const std::size_t paused = countIn(AL_PAUSED);
    if (stopped > 0 && playing + paused > 0) {
        // Playing members are left to run out. If only paused ones remain beside the stopped, they
        // are resumed without a refill, so that they come to the end of what they have and the
        // group can restart as one.
        if (group.state != StreamState::Playing || playing > 0)
            return true;
        std::size_t n = 0;
        for (std::size_t i = 0; i < count; ++i)
            if (noted[i].awaiting || noted[i].sourceState == AL_PAUSED) {
                if (!noted[i].awaiting)
                    sources[n++] = noted[i].voice->source;
                n = AddWaitingRetiring(*noted[i].voice, sources, n);
            }
        alSourcePlayv(static_cast<ALsizei>(n), sources.data());
        return true;
    }

    // An ended member whose every frame fits in the buffer queue takes its last, partial step too.
    std::uint64_t limit = GroupLimit(device, group);
    for (std::size_t i = 0; i < count; ++i) {
        const NativeStream& stream = *noted[i].voice->stream;
        if (stream.ended.load() && QueueableFrames(stream) == stream.written.load())
            continue;
        // Whole steps only: 1000 queueable frames at a granule of 480 allow two. The member with
        // the least room sets the limit for the rest.
        limit = std::min(limit, QueueableFrames(stream) / stream.granule);
    }
    for (std::size_t i = 0; i < count; ++i) {
        NativeStream& stream = *noted[i].voice->stream;
        // The cap matters for an ended member: with 1000 frames written, a granule of 480 and a
        // limit of 3, the target is 1000 and not 1440.
        RefillStream(device, *noted[i].voice, std::min(limit * stream.granule, stream.written.load()));
    }
    group.limit.store(static_cast<std::int64_t>(limit), std::memory_order_release);
    if (group.state != StreamState::Playing)
        return true;

    // The outgoing sources of hand-overs play on while their successors wait.
    if (presentCount == 0 || playing == presentCount) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < count; ++i)
            n = AddWaitingRetiring(*noted[i].voice, sources, n);
        alSourcePlayv(static_cast<ALsizei>(n), sources.data());
        return true;
    }
    // The states date from before the refill, so a source noted as stopped holds the group for
    // this pass even if it has buffers again.
    for (std::size_t i = 0; i < presentCount; ++i)
        if (present[i].voice->stream->queue.empty() || present[i].sourceState == AL_STOPPED)
            return true;

    // Members that OpenAL plays apart (some playing, or some paused but not all) realign on a common step.
    bool realigned = false;
    if (playing > 0 || (paused > 0 && paused < presentCount)) {
        for (std::size_t i = 0; i < presentCount; ++i)
            sources[i] = present[i].voice->source;
        // Pausing first makes the positions stand still; the refresh in the loop then reads each
        // one at rest.
        alSourcePausev(static_cast<ALsizei>(presentCount), sources.data());
        std::uint64_t step = 0;
        double smallestSteps = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < presentCount; ++i) {
            RefreshStream(device, *present[i].voice, false);
            const NativeStream& stream = *present[i].voice->stream;
            // Rounded up, because a source cannot seek to before its base: base 1000 at a granule
            // of 480 gives step 3, frame 1440.
            step = std::max(step, (stream.base + stream.granule - 1) / stream.granule);
            smallestSteps = std::min(smallestSteps, std::floor(stream.position / stream.granule));
        }
        // The member furthest behind decides, so that the ones ahead repeat some frames rather
        // than the late one skipping any, unless a queue no longer reaches back that far. With
        // positions in steps 7 and 9 the choice is 7, or 8 if a base lies there.
        step = std::max(step, static_cast<std::uint64_t>(smallestSteps));
        for (std::size_t i = 0; i < presentCount; ++i) {
            const NativeStream& stream = *present[i].voice->stream;
            // Checked for every present member before the first seek, so either all of them move
            // or no source does.
            if (stream.granule * step - stream.base >= stream.queued - stream.base)
                return true;
        }
        for (std::size_t i = 0; i < presentCount; ++i) {
            const NativeStream& stream = *present[i].voice->stream;
            // The offset counts from the first queued frame, which is the base: step 3 at 480
            // frames with base 1000 seeks to 440. A double keeps large frame numbers exact, where
            // a float does so only up to 16777216.
            device.compat.al.alSourcedSOFT(present[i].voice->source, AL_SAMPLE_OFFSET,
                                           static_cast<double>(stream.granule * step - stream.base));
        }
        realigned = true;
    }
    alGetError();
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!noted[i].awaiting)
            sources[n++] = noted[i].voice->source;
        n = AddWaitingRetiring(*noted[i].voice, sources, n);
    }
    alSourcePlayv(static_cast<ALsizei>(n), sources.data());
    if (alGetError() != AL_NO_ERROR) {
        alSourceStopv(static_cast<ALsizei>(n), sources.data());
        FailGroup(device, group);
        return false;
    }
    // One pending restart, or a realignment, counts for all noted members, so that their restart
    // counts move together. The very first start is not counted, as started is set only
    // afterwards.
    bool restarted = realigned;
    for (std::size_t i = 0; i < count; ++i)
        restarted = restarted || noted[i].voice->stream->restartPending;
    for (std::size_t i = 0; i < count; ++i) {
        NativeStream& stream = *noted[i].voice->stream;
        if (group.started && restarted)
            ++stream.restarts;
        stream.restartPending = false;
    }
    group.started = true;
    return true;
}

} // namespace

// The divisor is the number of steps per second. With a device at 48000 and streams at 44100 and
// 48000 it is 300, which gives granules of 147 and 160 frames. The lower bound of 1 keeps the
// callers' divisions defined when every input is zero.
std::uint64_t StepDivisor(const Device& device, std::span<const std::uint32_t> rates) {
    std::uint64_t divisor = static_cast<std::uint64_t>(device.frequency);
    for (const std::uint32_t rate : rates)
        divisor = std::gcd(divisor, static_cast<std::uint64_t>(rate));
    return std::max<std::uint64_t>(divisor, 1);
}

// Open members allow only whole steps, and the shortest of them sets the limit; ended ones do not
// hold it back. Once all have ended, the longest decides and its partial step counts. With 1000
// and 3000 frames at a granule of 480 the limit is 2 while both are open and 7 when both have
// ended. Without voices it is 0.
std::uint64_t GroupLimit(Device& device, const NativeGroup& group) {
    bool anyOpen = false;
    std::uint64_t smallest = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t largest = 0;
    for (const Handle member : MemberHandles(group)) {
        const NativeVoice* voice = FindVoice(device, member);
        if (!voice)
            continue;
        const NativeStream& stream = *voice->stream;
        const std::uint64_t written = stream.written.load(std::memory_order_acquire);
        if (!stream.ended.load()) {
            anyOpen = true;
            smallest = std::min(smallest, written / stream.granule);
        }
        largest = std::max(largest, (written + stream.granule - 1) / stream.granule);
    }
    if (anyOpen)
        return smallest;
    return largest;
}

bool ServeGroup(Device& device, NativeGroup& group) {
    if (group.count == 0)
        return true;
    const NativeVoice* first = FindVoice(device, group.members[0]);
    if (!first)
        return true;
    return first->stream->queuedMode ? ServeQueuedGroup(device, group) : ServeCallbackGroup(device, group);
}

// Checks the handles, then finds or forms their group, then applies the operation. An existing
// group must be named in full, in any order; a new one needs sources still in the initial state. A
// group formed here stays with its streams even if the operation itself is refused.
bool ControlGroup(Device& device, std::span<const Handle> handles, std::int32_t operation) {
    const std::size_t n = handles.size();
    if (n < 1 || n > GroupCapacity)
        return false;
    std::array<NativeVoice*, GroupCapacity> voices{};
    for (std::size_t i = 0; i < n; ++i) {
        if (std::find(handles.begin(), handles.begin() + static_cast<std::ptrdiff_t>(i), handles[i]) !=
            handles.begin() + static_cast<std::ptrdiff_t>(i))
            return false;
        voices[i] = FindVoice(device, handles[i]);
        if (!voices[i] || voices[i]->stream->queuedMode != voices[0]->stream->queuedMode)
            return false;
        if (operation != GroupOperation::Stop) {
            const std::int32_t state = RefreshStream(device, *voices[i], false);
            if (state == StreamState::Stopped || state == StreamState::Failed)
                return false;
        }
    }
    std::array<ALuint, 2 * GroupCapacity> sources{};
    std::size_t sourceCount = 0;
    for (std::size_t i = 0; i < n; ++i)
        sources[sourceCount++] = voices[i]->source;
    for (std::size_t i = 0; i < n; ++i)
        if (voices[i]->retiring && voices[i]->retiring->source != 0)
            sources[sourceCount++] = voices[i]->retiring->source;

    std::uint64_t withoutSlot = 0;
    std::shared_ptr<NativeGroup> group;
    bool anyUngrouped = false;
    for (std::size_t i = 0; i < n; ++i) {
        withoutSlot += voices[i]->holdsSlot ? 0 : 1;
        const auto& own = voices[i]->stream->group;
        if (own) {
            if (group && own != group)
                return false;
            group = own;
        } else {
            anyUngrouped = true;
            if (GroupSourceState(voices[i]->source) != AL_INITIAL)
                return false;
        }
    }
    if (alGetError() != AL_NO_ERROR)
        return false;
    if (group && (anyUngrouped || group->count != n))
        return false;
    if (!group) {
        std::array<std::uint32_t, GroupCapacity> rates{};
        for (std::size_t i = 0; i < n; ++i)
            rates[i] = voices[i]->stream->rate;
        const std::uint64_t divisor = StepDivisor(device, std::span(rates.data(), n));
        // A stream that cannot hold one whole step could never supply it. Tested for all streams
        // before the first one joins.
        for (std::size_t i = 0; i < n; ++i)
            if (voices[i]->stream->capacity < voices[i]->stream->rate / divisor)
                return false;
        group = std::make_shared<NativeGroup>();
        for (std::size_t i = 0; i < n; ++i) {
            group->members[i] = handles[i];
            voices[i]->stream->group = group;
            voices[i]->stream->granule = static_cast<std::uint32_t>(voices[i]->stream->rate / divisor);
        }
        group->count = n;
    }

    switch (operation) {
    case GroupOperation::ReserveSlots:
        if (FreeSlots(device) < withoutSlot)
            return false;
        for (std::size_t i = 0; i < n; ++i)
            GiveSlot(device, *voices[i]);
        return true;
    case GroupOperation::Start:
        // A first start needs one whole step from each open member; a group that has run before
        // may be started dry and waits in ServeGroup for frames.
        if (FreeSlots(device) < withoutSlot || (!group->started && GroupLimit(device, *group) == 0))
            return false;
        group->state = StreamState::Playing;
        for (std::size_t i = 0; i < n; ++i) {
            voices[i]->stream->state = StreamState::Playing;
            if (voices[i]->retiring && voices[i]->retiring->stream)
                voices[i]->retiring->stream->state = StreamState::Playing;
            GiveSlot(device, *voices[i]);
        }
        return ServeGroup(device, *group);
    case GroupOperation::Pause:
    case GroupOperation::Stop:
    case GroupOperation::PauseAndRelease: {
        alGetError();
        // Stop pauses first as well: a paused source still reports its offset, so the refresh can
        // take the final position, which a stopped source no longer gives.
        alSourcePausev(static_cast<ALsizei>(sourceCount), sources.data());
        if (alGetError() != AL_NO_ERROR)
            return false;
        const std::int32_t state =
            operation == GroupOperation::Stop ? StreamState::Stopped : StreamState::Paused;
        group->state = state;
        for (std::size_t i = 0; i < n; ++i) {
            NativeVoice& voice = *voices[i];
            if (voice.stream->queuedMode && !ScheduleStart(device, voice, true))
                return false;
            RefreshStream(device, voice, false);
            voice.stream->state = state;
            if (voice.retiring && voice.retiring->stream)
                voice.retiring->stream->state = state;
            if (operation == GroupOperation::PauseAndRelease && voice.holdsSlot) {
                voice.holdsSlot = false;
                --device.activeSlotsInUse;
            }
        }
        if (operation == GroupOperation::Stop)
            alSourceStopv(static_cast<ALsizei>(sourceCount), sources.data());
        return alGetError() == AL_NO_ERROR;
    }
    default:
        return false;
    }
}

// Gives the first frame that does not lie before the time: at 48000, 0.5 seconds is frame 24000
// exactly, and 0.10001 seconds, or 4800.48 frames, is 4801. The time must be finite and not
// negative, which JoinGroup and HandOver check, and the product must fit the unsigned result.
std::uint64_t StartFrame(std::uint32_t rate, double seconds) {
    const double product = static_cast<double>(rate) * seconds;
    const double whole = std::floor(product);
    if (product - whole == 0.0)
        return static_cast<std::uint64_t>(whole);
    const double unit = std::nextafter(product, std::numeric_limits<double>::infinity()) - product;
    if (product - whole < unit)
        return static_cast<std::uint64_t>(whole);
    return static_cast<std::uint64_t>(whole) + 1;
}

} // namespace Engine::Audio::Output
