// Streams: creation, frame submission, the end mark, snapshots and the mixer callback.
#include "audio/output/DeviceOperations.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Engine::Audio::Output {

namespace {

// Sample type 0 is 16-bit integer and anything else 32-bit float. Channel counts other than 1 map
// to stereo, which relies on CreateNativeStream admitting only 1 and 2.
ALenum StreamFormat(std::uint32_t channels, std::uint32_t sampleType) {
    if (sampleType == 0)
        return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    return channels == 1 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32;
}

// Feed buffers hold half a mixing period each, so that four of them keep the source fed for two periods.
std::uint32_t FeedBufferFrames(const Device& device, std::uint32_t rate, std::uint32_t capacity) {
    const std::uint64_t period = device.mixingPeriod;
    const std::uint64_t frequency = static_cast<std::uint64_t>(device.frequency);
    // Half a period converted to the stream's rate, rounded up. A period of 1024 at 48000 Hz is
    // 470.4 frames at 44100 Hz, so the result is 471. The 64-bit operands keep the product from
    // overflowing.
    const std::uint64_t frames = (period * rate + 2 * frequency - 1) / (2 * frequency);
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(frames, 1, capacity));
}

bool AllFinite(const float* samples, std::size_t count) {
    // One NaN or infinity rejects the whole submission, before any of it is stored.
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isfinite(samples[i]))
            return false;
    return true;
}

// Copies bytes into the ring at a frame index, wrapping to its start.
void CopyIntoRing(NativeStream& stream, std::uint64_t frame, const std::uint8_t* bytes,
                  std::uint32_t frames) {
    // With capacity 1000, 4-byte frames, frame 2900 and 200 frames, the copy starts at byte 3600:
    // 400 bytes fill the end of the ring and 400 go to its start. Without a wrap the second copy
    // has length zero. The caller must have checked the room, as old frames are overwritten
    // without a test.
    const std::size_t at = static_cast<std::size_t>(frame % stream.capacity) * stream.frameBytes;
    const std::size_t total = static_cast<std::size_t>(frames) * stream.frameBytes;
    const std::size_t first = std::min(total, stream.ring.size() - at);
    std::memcpy(stream.ring.data() + at, bytes, first);
    std::memcpy(stream.ring.data(), bytes + first, total - first);
}

// A pending block with a copy of the frames, in storage reused from blocks already moved.
void AppendPendingBlock(NativeStream& stream, const std::uint8_t* bytes, std::uint32_t frames) {
    PendingBlock block;
    if (!stream.spareBlocks.empty()) {
        block.bytes = std::move(stream.spareBlocks.back());
        stream.spareBlocks.pop_back();
    }
    // Assigning replaces the old contents but can keep the vector's allocation, which is what
    // makes the spare blocks worth holding.
    block.bytes.assign(bytes, bytes + static_cast<std::size_t>(frames) * stream.frameBytes);
    block.frames = frames;
    stream.pending.push_back(std::move(block));
}

} // namespace

Handle CreateNativeStream(Device& device, std::int32_t channels, std::int32_t rate, std::int32_t sampleType,
                          std::int32_t mode) {
    // Voices being retired still count against the source limit.
    if (device.voices.size() + device.retiringCount >= device.settings.sourceLimit)
        return 0;
    if ((channels != 1 && channels != 2) || rate < 1 || sampleType < 0 || sampleType > 1 || mode < 0 ||
        mode > 1)
        return 0;
    const std::uint32_t capacity = static_cast<std::uint32_t>(device.settings.streamFrames);
    const std::uint32_t frameBytes = static_cast<std::uint32_t>(channels) * (sampleType == 0 ? 2u : 4u);
    std::uint64_t bytes = static_cast<std::uint64_t>(capacity) * frameBytes;
    // RefillStream copies frames into OpenAL buffers while their pending block stays whole until
    // its last frame has moved, so the same frames can exist twice.
    if (mode == QueuedMode)
        bytes *= 2;
    if (bytes > device.settings.byteBudget - device.bytesInUse)
        return 0;

    auto stream = std::make_shared<NativeStream>();
    stream->channels = static_cast<std::uint32_t>(channels);
    stream->rate = static_cast<std::uint32_t>(rate);
    stream->capacity = capacity;
    stream->sampleType = static_cast<std::uint32_t>(sampleType);
    stream->frameBytes = frameBytes;
    stream->format = StreamFormat(stream->channels, stream->sampleType);
    stream->queuedMode = mode == QueuedMode;

    NativeVoice voice;
    voice.channels = stream->channels;
    voice.bytes = bytes;
    alGetError();
    if (!stream->queuedMode) {
        // The ring must have its full size before the callback is installed, since MixerCallback
        // indexes it without checking.
        stream->ring.assign(static_cast<std::size_t>(capacity) * frameBytes, 0);
        if (!device.compat.EmulatesCallbackBuffers()) {
            alGenBuffers(1, &voice.buffer);
            // The mixer keeps this raw pointer, so the stream must outlive the callback's use of
            // it. Moving the voice into the map later does not change the stream's address,
            // because it lives on the heap.
            device.compat.bufferCallback(voice.buffer, stream->format, rate, MixerCallback, stream.get());
        } else {
            CallbackFeed& feed = stream->feed;
            alGenBuffers(static_cast<ALsizei>(FeedBufferCount), feed.buffers.data());
            // All feed buffers start out idle, that is, free to be filled.
            feed.idle = feed.buffers;
            feed.idleCount = FeedBufferCount;
            feed.bufferFrames = FeedBufferFrames(device, stream->rate, capacity);
            feed.scratch.assign(static_cast<std::size_t>(feed.bufferFrames) * frameBytes, 0);
        }
    }
    alGenSources(1, &voice.source);
    alSourcei(voice.source, AL_BUFFER, static_cast<ALint>(voice.buffer));
    // These settings keep listener position, panning and distance from altering the stream's
    // sound.
    alSourcei(voice.source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcei(voice.source, AL_SOURCE_SPATIALIZE_SOFT, AL_FALSE);
    alSourcei(voice.source, AL_DISTANCE_MODEL, AL_NONE);
    // The stream joins the voice before the error check, so that ReleaseVoice receives everything
    // created so far.
    voice.stream = std::move(stream);
    // OpenAL holds the first error until it is read, so this one check covers every call since the
    // error was cleared above. The voice is registered and its bytes are charged only after it
    // passes.
    if (alGetError() != AL_NO_ERROR) {
        ReleaseVoice(voice);
        return 0;
    }
    const Handle handle = NextHandle();
    device.voices.emplace(handle, std::move(voice));
    ++device.voiceMarks;
    device.bytesInUse += bytes;
    return handle;
}

// Frames go into the ring of a callback stream or into a pending block of a queued one. A
// submission is taken whole or not at all, and NoRoom is the answer that a later retry can change.
Submission SubmitFrames(Device& device, Handle handle, const void* frames, std::uint32_t frameCount,
                        std::uint32_t sampleType) {
    NativeVoice* voice = FindVoice(device, handle);
    if (!voice || !frames || frameCount == 0)
        return Submission::Invalid;
    NativeStream& stream = *voice->stream;
    if (stream.ended.load() || stream.state == StreamState::Stopped || stream.state == StreamState::Failed)
        return Submission::Ended;
    // More frames than the capacity could never fit, so this is Invalid and not NoRoom.
    if (frameCount > stream.capacity || sampleType != stream.sampleType)
        return Submission::Invalid;
    if (sampleType == 1 &&
        !AllFinite(static_cast<const float*>(frames), static_cast<std::size_t>(frameCount) * stream.channels))
        return Submission::Invalid;
    const auto* bytes = static_cast<const std::uint8_t*>(frames);
    const std::uint64_t written = stream.written.load(std::memory_order_relaxed);
    if (!stream.queuedMode) {
        // Adding before subtracting keeps the unsigned arithmetic from wrapping. Capacity 4800,
        // consumed 9600 and written 13000 leave room for 1400 frames, so 1500 are turned away.
        if (stream.capacity + stream.consumed.load(std::memory_order_acquire) - written < frameCount)
            return Submission::NoRoom;
        CopyIntoRing(stream, written, bytes, frameCount);
        // The release store follows the copy, so that a mixer which sees the new count also sees
        // the frames behind it.
        stream.written.store(written + frameCount, std::memory_order_release);
        if (stream.group)
            ServeGroup(device, *stream.group);
        // Allowing a restart here lets a source that ran dry resume as soon as it has frames
        // again.
        RefreshStream(device, *voice, true);
        return Submission::Accepted;
    }
    // Refreshing first takes played buffers off the queue, so that the room below is measured
    // against an up-to-date consumed count. A restart waits until the new frames are in place.
    const std::int32_t refreshed = RefreshStream(device, *voice, false);
    if (refreshed == StreamState::Failed)
        return Submission::Ended;
    if (StreamRoom(stream, refreshed) < static_cast<std::int64_t>(frameCount))
        return Submission::NoRoom;
    AppendPendingBlock(stream, bytes, frameCount);
    stream.written.store(written + frameCount, std::memory_order_release);
    // An ungrouped stream that is still Initial keeps its frames pending. Otherwise the target is
    // the new written count, which asks for everything pending to be moved.
    if (stream.group)
        ServeGroup(device, *stream.group);
    else if (stream.state != StreamState::Initial)
        RefillStream(device, *voice, written + frameCount);
    RefreshStream(device, *voice, true);
    return Submission::Accepted;
}

bool EndNativeStream(Device& device, Handle handle) {
    NativeVoice* voice = FindVoice(device, handle);
    if (!voice)
        return false;
    NativeStream& stream = *voice->stream;
    if (stream.state == StreamState::Stopped || stream.state == StreamState::Failed)
        return false;
    // The mark is set before the group and the stream are served, so both act on it at once. A
    // stream that has already played everything can then report Finished. Marking it twice is
    // harmless and returns true.
    stream.ended.store(true);
    if (stream.group)
        ServeGroup(device, *stream.group);
    RefreshStream(device, *voice, true);
    return true;
}

bool ReopenNativeStream(Device& device, Handle handle) {
    NativeVoice* voice = FindVoice(device, handle);
    if (!voice || !voice->stream->queuedMode)
        return false;
    const auto unusable = [](std::int32_t state) {
        return state == StreamState::Stopped || state == StreamState::Failed;
    };
    // The local copy of the pointer keeps the group alive while its members are refreshed. The
    // first loop checks every member before the second clears any mark, so a group is reopened
    // whole or left as it was.
    if (const auto group = voice->stream->group) {
        for (const Handle member : MemberHandles(*group)) {
            NativeVoice* memberVoice = FindVoice(device, member);
            if (!memberVoice || unusable(RefreshStream(device, *memberVoice, false)))
                return false;
        }
        for (const Handle member : MemberHandles(*group))
            FindVoice(device, member)->stream->ended.store(false);
        return true;
    }
    if (unusable(RefreshStream(device, *voice, false)))
        return false;
    voice->stream->ended.store(false);
    return true;
}

// The caller passes the state from a refresh just made, because stream.state alone can be out of
// date.
std::int32_t StreamRoom(const NativeStream& stream, std::int32_t refreshedState) {
    if (refreshedState == StreamState::Stopped || refreshedState == StreamState::Failed ||
        stream.ended.load())
        return 0;
    // Many small submissions can use up the buffers or blocks long before the frames, so either
    // limit closes the stream to more.
    if (stream.queuedMode &&
        (stream.queue.size() >= QueuedBufferLimit || stream.pending.size() >= QueuedBufferLimit))
        return 0;
    const std::uint64_t room = stream.capacity + stream.consumed.load(std::memory_order_acquire) -
                               stream.written.load(std::memory_order_acquire);
    return static_cast<std::int32_t>(room);
}

bool AloneCallbackStream(const NativeVoice& voice) {
    const NativeStream& stream = *voice.stream;
    // A group or a chain ties a stream's progress to others, so only a callback stream without
    // either may have its refresh skipped.
    return !stream.queuedMode && !stream.group && !stream.chain.valid && !voice.retiring;
}

Snapshot SnapshotStream(Device& device, Handle handle, std::int64_t clock) {
    Snapshot snapshot;
    const auto found = device.voices.find(handle);
    if (found == device.voices.end())
        return snapshot;
    NativeVoice& voice = found->second;
    const NativeStream& stream = *voice.stream;
    const bool alone = AloneCallbackStream(voice);
    // A second snapshot at the same clock reuses the stored state and skips the OpenAL queries.
    // The clock must be a real one, since NotPumped would match a stamp that was never set. An
    // unknown handle has already returned a default snapshot.
    if (alone && clock != NativeVoice::NotPumped && voice.snapshotAt == clock) {
        snapshot.state = voice.snapshotState;
    } else {
        snapshot.state = RefreshStream(device, voice, true);
        ++device.voiceMarks;
        // Both stamps are cleared first, so a stream that has since joined a group or chain keeps
        // none from its time alone.
        voice.pumpedAt = NativeVoice::NotPumped;
        voice.snapshotAt = NativeVoice::NotPumped;
        // For a callback stream on its own this was the pump's whole work: the next pump need not repeat
        // it unless the mixer has run since the clock was read.
        if (alone) {
            voice.pumpedAt = clock != NativeVoice::NotPumped ? clock : device.pumpClock;
            voice.snapshotAt = clock;
            voice.snapshotState = snapshot.state;
        }
    }
    snapshot.seconds = stream.position / static_cast<double>(stream.rate);
    // The cast drops the fraction: position 1200.7 is reported as 1200, while seconds keeps it.
    snapshot.position = static_cast<std::uint64_t>(stream.position);
    snapshot.written = stream.written.load();
    snapshot.room = StreamRoom(stream, snapshot.state);
    snapshot.restarts = stream.restarts;
    return snapshot;
}

// Called by the mixer for the next frames of a callback stream. It takes no lock and allocates
// nothing, sharing progress with the other threads through atomics alone.
ALsizei MixerCallback(ALvoid* user, ALvoid* samples, ALsizei bytes) {
    NativeStream& stream = *static_cast<NativeStream*>(user);
    const std::uint64_t requested = static_cast<std::uint64_t>(bytes) / stream.frameBytes;
    const std::uint64_t consumed = stream.consumed.load(std::memory_order_relaxed);
    NativeGroup* group = stream.group.get();
    std::uint64_t availableEnd = 0;
    for (;;) {
        const std::uint64_t written = stream.written.load(std::memory_order_acquire);
        const bool ended = stream.ended.load(std::memory_order_acquire);
        availableEnd = written;
        std::int64_t limit = 0;
        if (group) {
            limit = group->limit.load(std::memory_order_acquire);
            // The limit packs a step count and a latch flag into one atomic. A count of 3 with a
            // granule of 256 allows frames up to 768, even if 1000 are written.
            const std::uint64_t steps = static_cast<std::uint64_t>(limit & ~LimitLatch);
            availableEnd = std::min(written, steps * stream.granule);
        }
        if (availableEnd >= consumed + requested)
            break;
        if (ended && availableEnd == written)
            break;
        if (!group || (limit & LimitLatch) != 0)
            break;
        // Before a group member runs short it sets the latch, which tells the others that a
        // shortage happened at this limit. If the limit changed in the meantime the exchange
        // fails, and the loop reads everything again, perhaps finding enough frames.
        if (group->limit.compare_exchange_strong(limit, limit | LimitLatch, std::memory_order_acq_rel))
            break;
    }
    // The available end can lie below what was already consumed, and the unsigned subtraction
    // would then wrap, so that case gives 0 frames.
    const std::uint64_t frames = availableEnd > consumed ? std::min(requested, availableEnd - consumed) : 0;
    const std::size_t total = static_cast<std::size_t>(frames) * stream.frameBytes;
    const std::size_t at = static_cast<std::size_t>(consumed % stream.capacity) * stream.frameBytes;
    const std::size_t first = std::min(total, stream.ring.size() - at);
    auto* out = static_cast<std::uint8_t*>(samples);
    std::memcpy(out, stream.ring.data() + at, first);
    std::memcpy(out + first, stream.ring.data(), total - first);
    // Published after the copy, so that SubmitFrames cannot see the space as free while it is
    // still being read.
    stream.consumed.store(consumed + frames, std::memory_order_release);
    // Returning fewer bytes than requested makes OpenAL stop the source after them.
    // RefreshCallbackStream then finds it stopped and reports Starved, restarts it or finishes.
    return static_cast<ALsizei>(total);
}

} // namespace Engine::Audio::Output
