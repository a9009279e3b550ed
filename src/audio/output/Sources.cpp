// Sources behind handles: lookup, active slots, transport of one source, suspension and destruction.
#include "audio/output/DeviceOperations.h"

#include <algorithm>
#include <atomic>

namespace Engine::Audio::Output {

namespace {

std::atomic<Handle> handleCounter{1};

// The flag makes a second call harmless; without it the unsigned count would drop twice for one
// slot.
void GiveBackSlot(Device& device, NativeVoice& voice) {
    if (voice.holdsSlot) {
        voice.holdsSlot = false;
        --device.activeSlotsInUse;
    }
}

// Frees a slot for the handle by suspending the first paused source that holds one (and is in no group,
// or in a paused group).
bool StealSlot(Device& device, Handle handle) {
    for (auto& [other, voice] : device.voices) {
        if (other == handle || !voice.holdsSlot)
            continue;
        if (RefreshStream(device, voice, false) != StreamState::Paused)
            continue;
        const auto& group = voice.stream->group;
        if (group && group->state != StreamState::Paused)
            continue;
        // A grouped victim is suspended with its whole group. If the slot still cannot be taken
        // afterwards, the victim stays suspended and the search goes on.
        if (SuspendVoice(device, other) && AcquireSlot(device, handle))
            return true;
    }
    return false;
}

} // namespace

Handle NextHandle() {
    return handleCounter.fetch_add(1, std::memory_order_relaxed);
}

// A lookup has side effects, so it is not free for mere queries. The pointer leads into the map
// and is dead once DestroyVoice erases the entry.
NativeVoice* FindVoice(Device& device, Handle handle) {
    const auto found = device.voices.find(handle);
    if (found == device.voices.end())
        return nullptr;
    // The caller may change it: the next pump and the next snapshot serve it.
    found->second.pumpedAt = NativeVoice::NotPumped;
    found->second.snapshotAt = NativeVoice::NotPumped;
    ++device.voiceMarks;
    return &found->second;
}

std::uint64_t FreeSlots(const Device& device) {
    // The subtraction is unsigned and relies on the count staying within the limit: with a limit
    // of 256 and 254 in use, 2 are free.
    return device.settings.activeSlotLimit - device.activeSlotsInUse;
}

bool AcquireSlot(Device& device, Handle handle) {
    NativeVoice* voice = FindVoice(device, handle);
    if (!voice)
        return false;
    // A member of a group does not take a slot alone: the request goes to ControlGroup for all
    // members.
    if (const auto& group = voice->stream->group) {
        return ControlGroup(device, MemberHandles(*group), GroupOperation::ReserveSlots);
    }
    // Asking again succeeds without counting the slot twice.
    if (voice->holdsSlot)
        return true;
    if (device.activeSlotsInUse >= device.settings.activeSlotLimit)
        return false;
    voice->holdsSlot = true;
    ++device.activeSlotsInUse;
    return true;
}

bool TransportSource(Device& device, Handle handle, std::int32_t operation) {
    NativeVoice* voice = FindVoice(device, handle);
    if (!voice)
        return false;
    NativeStream& stream = *voice->stream;
    if (const auto group = stream.group) {
        return ControlGroup(device, MemberHandles(*group), operation);
    }
    const std::int32_t refreshed = RefreshStream(device, *voice, false);
    // Stop is accepted in any state and leaves the slot with the voice. Stopping an OpenAL source
    // loses its offset, so the source is paused first and refreshed while the offset can still be
    // read.
    if (operation == GroupOperation::Stop) {
        alSourcePause(voice->source);
        RefreshStream(device, *voice, false);
        alSourceStop(voice->source);
        stream.state = StreamState::Stopped;
        return true;
    }
    if (refreshed == StreamState::Stopped || refreshed == StreamState::Finished ||
        refreshed == StreamState::Failed)
        return false;
    // Remembers whether this call took the slot, so that a failure gives back only that one and
    // not a slot held before.
    bool tookSlot = false;
    if (operation == GroupOperation::Start && !voice->holdsSlot) {
        if (!AcquireSlot(device, handle) && !StealSlot(device, handle))
            return false;
        tookSlot = true;
    }
    // Drops errors left by earlier calls, so they are not blamed on this operation.
    alGetError();
    bool failed = false;
    if (operation == GroupOperation::Pause) {
        alSourcePause(voice->source);
        stream.state = StreamState::Paused;
    } else if (stream.state != StreamState::Playing) {
        ALint sourceState = AL_INITIAL;
        alGetSourcei(voice->source, AL_SOURCE_STATE, &sourceState);
        if (sourceState == AL_PAUSED) {
            if (!stream.queuedMode)
                PrimeCallbackFeed(*voice);
            alSourcePlay(voice->source);
        }
        // Set before the refill and the refresh, so both find the stream playing. The error is
        // fetched at once because a later alGetError inside those calls would clear it.
        stream.state = StreamState::Playing;
        failed = alGetError() != AL_NO_ERROR;
        if (stream.queuedMode)
            RefillStream(device, *voice, stream.written.load());
        RefreshStream(device, *voice, true);
    }
    failed = failed || alGetError() != AL_NO_ERROR || stream.state == StreamState::Failed;
    if (failed) {
        if (tookSlot)
            GiveBackSlot(device, *voice);
        return false;
    }
    return true;
}

bool SuspendVoice(Device& device, Handle handle) {
    NativeVoice* voice = FindVoice(device, handle);
    if (!voice)
        return false;
    if (const auto group = voice->stream->group) {
        return ControlGroup(device, MemberHandles(*group), GroupOperation::PauseAndRelease);
    }
    // The slot goes back only after a successful pause. A stopped, finished or failed voice is
    // refused by TransportSource and returns false here.
    if (!TransportSource(device, handle, GroupOperation::Pause))
        return false;
    GiveBackSlot(device, *voice);
    return true;
}

// All accounting comes before ReleaseVoice, which clears the byte counts, the slot flag and the
// retiring voice without touching the device's totals. A voice of 100 bytes with a retiring one of
// 60 takes 160 off bytesInUse.
bool DestroyVoice(Device& device, Handle handle) {
    const auto found = device.voices.find(handle);
    if (found == device.voices.end())
        return false;
    NativeVoice& voice = found->second;
    device.bytesInUse -= voice.bytes;
    if (voice.retiring) {
        --device.retiringCount;
        device.bytesInUse -= voice.retiring->bytes;
    }
    GiveBackSlot(device, voice);
    if (const auto& group = voice.stream->group) {
        auto end = group->members.begin() + static_cast<std::ptrdiff_t>(group->count);
        // Closes the gap and keeps the order: members 5, 7, 9 without 7 become 5, 9 with count 2.
        // The places behind them hold leftovers, so they are set to 0.
        const auto removed = std::remove(group->members.begin(), end, handle);
        if (removed != end) {
            group->count -= static_cast<std::uint64_t>(end - removed);
            std::fill(removed, end, Handle{0});
        }
    }
    ReleaseVoice(voice);
    // Last, because the voice is a reference into this entry.
    device.voices.erase(found);
    return true;
}

// Frees the OpenAL objects of a voice and of its retiring predecessor, then leaves the record
// empty, so a second call finds nothing to delete. The source goes before the buffers because
// OpenAL refuses to delete a buffer that a source still uses.
void ReleaseVoice(NativeVoice& voice) {
    if (voice.retiring)
        ReleaseVoice(*voice.retiring);
    if (voice.source != 0) {
        alSourceStop(voice.source);
        alDeleteSources(1, &voice.source);
    }
    if (voice.buffer != 0)
        alDeleteBuffers(1, &voice.buffer);
    if (voice.stream) {
        NativeStream& stream = *voice.stream;
        if (stream.queuedMode) {
            for (const QueuedBuffer& queued : stream.queue)
                alDeleteBuffers(1, &queued.buffer);
            stream.queue.clear();
        } else {
            for (ALuint& buffer : stream.feed.buffers)
                if (buffer != 0) {
                    alDeleteBuffers(1, &buffer);
                    buffer = 0;
                }
            stream.feed.queueCount = 0;
            stream.feed.idleCount = 0;
        }
    }
    if (voice.directFilter != 0)
        alDeleteFilters(1, &voice.directFilter);
    if (voice.sendFilter != 0)
        alDeleteFilters(1, &voice.sendFilter);
    // Zero ids mark the objects as gone. With its stream reset, a record that a start chain still
    // holds as its anchor resolves to null in ResolveAnchor.
    voice.source = 0;
    voice.buffer = 0;
    voice.channels = 1;
    voice.directFilter = 0;
    voice.sendFilter = 0;
    voice.bytes = 0;
    voice.holdsSlot = false;
    voice.parameters = SourceParameters{};
    voice.stream.reset();
    voice.retiring.reset();
}

} // namespace Engine::Audio::Output
