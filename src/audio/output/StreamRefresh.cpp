// The state refresh that turns OpenAL's view of a source into its stream's state and position, and the
// refill that moves a queued stream's pending frames into OpenAL buffers.
#include "audio/output/DeviceOperations.h"

#include <algorithm>

namespace Engine::Audio::Output {

namespace {

// Takes the oldest buffer off a queued stream's source: it must be the one OpenAL gives back. Its frames
// count as consumed.
bool UnqueueOldestBuffer(NativeVoice& voice) {
    // The queue in the stream mirrors the one on the source, front entry oldest. An empty mirror
    // is refused before OpenAL is asked, since there would be no entry to compare the returned
    // name with.
    NativeStream& stream = *voice.stream;
    if (stream.queue.empty())
        return false;
    ALuint buffer = 0;
    alSourceUnqueueBuffers(voice.source, 1, &buffer);
    // A name other than the front entry's means that the mirror and the source have drifted apart.
    // Callers treat false as fatal, because the frame counts could no longer be matched to
    // buffers.
    if (alGetError() != AL_NO_ERROR || buffer != stream.queue.front().buffer)
        return false;
    // OpenAL refuses to delete a buffer still attached to a source, so this has to follow the
    // unqueue.
    alDeleteBuffers(1, &buffer);
    // A separate load and store is enough as long as no other thread writes consumed for a queued
    // stream. The release pairs with the acquire load in StreamRoom.
    stream.consumed.store(stream.consumed.load(std::memory_order_relaxed) + stream.queue.front().frames,
                          std::memory_order_release);
    stream.queue.pop_front();
    return true;
}

// A stopped source has played its whole queue: every buffer but the newest kept ones comes off, and the
// source is rewound so that the kept ones play from the start of the queue.
bool RewindStoppedQueue(NativeVoice& voice, std::size_t keep) {
    // RefillStream passes keep 0 before it queues a new buffer, and 1 when the source stopped
    // around the moment the new buffer was queued.
    NativeStream& stream = *voice.stream;
    while (stream.queue.size() > keep)
        if (!UnqueueOldestBuffer(voice)) {
            stream.state = StreamState::Failed;
            return false;
        }
    stream.base = stream.consumed.load(std::memory_order_relaxed);
    // All frames counted in queued have been played. A buffer kept by keep 1 is not counted there
    // yet: with 4800 frames queued and a new buffer of 1200, the position becomes 4800, not 6000.
    stream.position = std::max(stream.position, static_cast<double>(stream.queued));
    // OpenAL counts every buffer on a stopped source as processed. Rewinding returns the source to
    // AL_INITIAL, so the kept buffer is treated as unplayed.
    alSourceRewind(voice.source);
    // With nothing queued before, this is a first fill and not a restart. The counter itself goes
    // up later, in RefreshQueuedStream, once the source really plays again.
    if (stream.queued != 0)
        stream.restartPending = true;
    return true;
}

ALint SourceState(ALuint source) {
    // If the query fails, OpenAL leaves the variable alone and the source reads as AL_INITIAL.
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

// The anchor's position on its own timeline: what it queued once stopped, 0 before it starts.
double AnchorFrames(const NativeVoice& anchor) {
    const ALint state = SourceState(anchor.source);
    if (state == AL_STOPPED)
        return static_cast<double>(anchor.stream->queued);
    if (state == AL_INITIAL)
        return 0.0;
    // While playing or paused, base counts the frames already taken off the queue and the source
    // offset counts from the front of what is left.
    return static_cast<double>(anchor.stream->base) + SourceOffset(anchor);
}

// Finished is returned but never stored in stream.state, so clearing the ended mark lets the
// stream carry on. Reaching the end of the frames without the mark is not finishing.
std::int32_t FinishedOr(const NativeStream& stream, std::int32_t state) {
    if (stream.ended.load() && stream.position >= static_cast<double>(stream.written.load()))
        return StreamState::Finished;
    return state;
}

std::int32_t RefreshCallbackStream(Device& device, NativeVoice& voice, bool restartAllowed) {
    NativeStream& stream = *voice.stream;
    // CreateNativeStream sets bufferFrames, at least 1, only when callback buffers are emulated.
    const bool emulated = stream.feed.bufferFrames != 0;
    const ALint sourceState = SourceState(voice.source);
    if (emulated && !FeedCallbackStream(voice, sourceState)) {
        stream.state = StreamState::Failed;
        return stream.state;
    }
    const double offset = SourceOffset(voice);
    const std::uint64_t consumed = stream.consumed.load(std::memory_order_acquire);
    const std::uint64_t written = stream.written.load(std::memory_order_acquire);
    // A stopped source has played all it took, so consumed is the position. Otherwise base plus
    // offset is capped at consumed: base 1000, offset 600 and consumed 1500 give 1500. The outer
    // max keeps the position from moving backwards.
    if (sourceState == AL_STOPPED)
        stream.position = std::max(stream.position, static_cast<double>(consumed));
    else if (sourceState == AL_PLAYING || sourceState == AL_PAUSED)
        stream.position = std::max(stream.position, std::min(static_cast<double>(consumed),
                                                             static_cast<double>(stream.base) + offset));
    const std::int32_t state = FinishedOr(stream, stream.state);
    if (state != StreamState::Playing || sourceState == AL_PLAYING)
        return state;
    // The source is idle although the stream should be playing. Starved is only returned, while
    // stream.state stays Playing, so a later refresh with new frames can restart it. A grouped
    // stream is not restarted here.
    if (!restartAllowed || stream.group || consumed >= written)
        return StreamState::Starved;
    // Playing from stopped or initial starts the source offset at zero again, so base moves up to
    // the consumed frames. A paused source resumes with its offset, and moving base as well would
    // count those frames twice.
    if (sourceState != AL_PAUSED)
        stream.base = consumed;
    // Clears any older error, so that the check after alSourcePlay does not blame the start for
    // it.
    alGetError();
    if (emulated && !PrimeCallbackFeed(voice)) {
        stream.state = StreamState::Failed;
        return stream.state;
    }
    alSourcePlay(voice.source);
    if (alGetError() != AL_NO_ERROR) {
        stream.state = StreamState::Failed;
        return stream.state;
    }
    // Only recovery from running dry counts: resuming a paused source, or starting before any
    // frame was consumed, does not.
    if (sourceState == AL_STOPPED && consumed > 0)
        ++stream.restarts;
    (void)device;
    return StreamState::Playing;
}

std::int32_t RefreshQueuedStream(Device& device, NativeVoice& voice, bool restartAllowed) {
    NativeStream& stream = *voice.stream;
    alGetError();
    ALint processed = 0;
    alGetSourcei(voice.source, AL_BUFFERS_PROCESSED, &processed);
    // More processed buffers than the mirror holds means the two queues disagree, and no frame
    // count could be trusted after that.
    if (alGetError() != AL_NO_ERROR || processed < 0 ||
        static_cast<std::size_t>(processed) > stream.queue.size()) {
        stream.state = StreamState::Failed;
        return stream.state;
    }
    for (ALint i = 0; i < processed; ++i)
        if (!UnqueueOldestBuffer(voice)) {
            stream.state = StreamState::Failed;
            return stream.state;
        }
    // With the played buffers gone, the source offset counts from the new front buffer, so base
    // has to be updated before the two are added below.
    stream.base = stream.consumed.load(std::memory_order_relaxed);

    const ALint sourceState = SourceState(voice.source);
    const double offset = SourceOffset(voice);
    if (stream.chain.valid) {
        ALint64SOFT offsetClock[2] = {0, 0};
        alGetSourcei64vSOFT(voice.source, AL_SAMPLE_OFFSET_CLOCK_SOFT, offsetClock);
        // The chain is dropped once the source has reached its start clock. From then on the
        // position comes from the source's own offset rather than from the anchor.
        if (sourceState != AL_INITIAL && offsetClock[1] >= stream.chain.startClock && offsetClock[0] >= 0)
            stream.chain = StartChain{};
    }
    // A start the device thread makes later (emulated start delay) counts as placed: the stream plays as
    // far as its anchor has got.
    const bool awaiting = stream.chain.valid && stream.chain.awaitingEmulatedStart;
    if (sourceState == AL_STOPPED) {
        stream.position = std::max(stream.position, static_cast<double>(stream.queued));
    } else if (sourceState != AL_INITIAL || awaiting) {
        if (stream.chain.valid) {
            double anchorFrames = 0.0;
            std::uint32_t anchorRate = stream.rate;
            if (const NativeVoice* anchor = ResolveAnchor(device, stream.chain)) {
                anchorFrames = AnchorFrames(*anchor);
                anchorRate = anchor->stream->rate;
            }
            // The anchor's progress is converted to this stream's rate: 24000 frames at 48000 Hz
            // become 22050 at 44100 Hz. It is capped at startFrame, so a startFrame of 20000 gives
            // 20000. Without an anchor the result is 0 and the max leaves the position as it was.
            const double converted = anchorFrames * stream.rate / anchorRate;
            stream.position =
                std::max(stream.position, std::min(static_cast<double>(stream.chain.startFrame), converted));
        } else {
            stream.position = std::max(stream.position, std::min(static_cast<double>(stream.written.load()),
                                                                 static_cast<double>(stream.base) + offset));
        }
    }
    const std::int32_t state = FinishedOr(stream, stream.state);
    if (state != StreamState::Playing || sourceState == AL_PLAYING || awaiting)
        return state;
    // A source that stopped after the processed count was read can still hold played buffers, and
    // playing it now would repeat them. RefillStream rewinds such a source first; it then reads as
    // AL_INITIAL and may be started here.
    if (!restartAllowed || stream.group || stream.queue.empty() || sourceState == AL_STOPPED)
        return StreamState::Starved;
    alGetError();
    alSourcePlay(voice.source);
    if (alGetError() != AL_NO_ERROR) {
        stream.state = StreamState::Failed;
        return stream.state;
    }
    if (stream.restartPending) {
        ++stream.restarts;
        stream.restartPending = false;
    }
    return StreamState::Playing;
}

} // namespace

// Stopped and Failed are final here and skip all OpenAL queries. Callers should use the returned
// state, since Starved and Finished do not appear in stream.state.
std::int32_t RefreshStream(Device& device, NativeVoice& voice, bool restartAllowed) {
    NativeStream& stream = *voice.stream;
    if (stream.state == StreamState::Stopped || stream.state == StreamState::Failed)
        return stream.state;
    if (device.disconnected) {
        stream.state = StreamState::Failed;
        return stream.state;
    }
    return stream.queuedMode ? RefreshQueuedStream(device, voice, restartAllowed)
                             : RefreshCallbackStream(device, voice, restartAllowed);
}

bool RefillStream(Device& device, NativeVoice& voice, std::uint64_t target) {
    (void)device;
    NativeStream& stream = *voice.stream;
    // The target is a frame count from the start of the stream, like queued, not an amount to add.
    // Reaching the buffer limit is no failure: the remaining frames stay pending for a later call.
    while (stream.queued < target && !stream.pending.empty() && stream.queue.size() < QueuedBufferLimit) {
        PendingBlock& block = stream.pending.front();
        // A buffer holds at most a quarter of the capacity, so that room frees up while a large block plays.
        const std::uint64_t bufferLimit = std::max<std::uint32_t>(stream.capacity / 4, 1);
        // With capacity 48000, a block of 20000 and a target of 20000, the loop queues 12000
        // frames and then 8000. The minimum of 1 in the limit keeps a capacity below 4 from giving
        // empty buffers and an endless loop.
        const std::uint32_t frames = static_cast<std::uint32_t>(std::min(
            {static_cast<std::uint64_t>(block.frames - block.moved), target - stream.queued, bufferLimit}));
        alGetError();
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, stream.format,
                     block.bytes.data() + static_cast<std::size_t>(block.moved) * stream.frameBytes,
                     static_cast<ALsizei>(frames * stream.frameBytes), static_cast<ALsizei>(stream.rate));
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &buffer);
            alGetError();
            stream.state = StreamState::Failed;
            return false;
        }
        // The played buffers must go before the new one is queued; otherwise the next start would
        // replay them from the head of the queue.
        if (SourceState(voice.source) == AL_STOPPED && !RewindStoppedQueue(voice, 0)) {
            alDeleteBuffers(1, &buffer);
            return false;
        }
        alSourceQueueBuffers(voice.source, 1, &buffer);
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &buffer);
            alGetError();
            stream.state = StreamState::Failed;
            return false;
        }
        stream.queue.push_back(QueuedBuffer{buffer, frames});
        // The source may have run dry since the check above, leaving the new buffer behind played
        // ones. This must precede the update of queued, which the rewind takes as the position
        // reached.
        if (SourceState(voice.source) == AL_STOPPED && !RewindStoppedQueue(voice, 1))
            return false;
        stream.queued += frames;
        block.moved += frames;
        if (block.moved == block.frames) {
            // The storage goes back to AppendPendingBlock for reuse. It has to be moved out before
            // pop_front destroys the block.
            stream.spareBlocks.push_back(std::move(block.bytes));
            stream.pending.pop_front();
        }
    }
    return true;
}

} // namespace Engine::Audio::Output
