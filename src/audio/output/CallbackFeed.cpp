// Callback streams on an OpenAL without callback buffers: the device thread stands in for the mixer's
// pulls. It calls the stream's mixer callback to move ring frames into four small buffers queued on the
// source, and recycles the buffers the source has played. Consumed then counts the frames moved into
// buffers, as it counts the frames a native callback hands to the mixer.
#include "audio/output/DeviceOperations.h"

#include <algorithm>

namespace Engine::Audio::Output {

namespace {

// Takes the buffers the source has played off its queue (all of them once it has stopped); false on an
// OpenAL error.
bool RecyclePlayedFeedBuffers(NativeVoice& voice, bool all) {
    CallbackFeed& feed = voice.stream->feed;
    std::size_t count = feed.queueCount;
    if (!all) {
        ALint processed = 0;
        alGetSourcei(voice.source, AL_BUFFERS_PROCESSED, &processed);
        count = std::min(count, static_cast<std::size_t>(std::max(processed, 0)));
    }
    if (count == 0)
        return true;
    for (std::size_t i = 0; i < count; ++i) {
        const QueuedBuffer front = feed.queue[feed.queueStart];
        ALuint buffer = 0;
        alSourceUnqueueBuffers(voice.source, 1, &buffer);
        if (buffer != front.buffer)
            return false;
        feed.queueStart = (feed.queueStart + 1) % FeedBufferCount;
        --feed.queueCount;
        feed.idle[feed.idleCount++] = buffer;
        if (!all)
            feed.playedSinceBase += front.frames;
    }
    return alGetError() == AL_NO_ERROR;
}

// The frames the callback could hand over now without running into the end of what is written (or the
// group's limit).
std::uint64_t FramesAvailable(const NativeStream& stream) {
    std::uint64_t end = stream.written.load(std::memory_order_acquire);
    if (stream.group) {
        const std::int64_t limit = stream.group->limit.load(std::memory_order_acquire);
        end = std::min(end, static_cast<std::uint64_t>(limit & ~LimitLatch) * stream.granule);
    }
    const std::uint64_t consumed = stream.consumed.load(std::memory_order_relaxed);
    return end > consumed ? end - consumed : 0;
}

// Fills idle buffers through the mixer callback and queues them. Unless forced, a short pull waits while
// the source still has two buffers to play, as the mixer would not ask yet.
bool FillFeedBuffers(NativeVoice& voice, bool force) {
    NativeStream& stream = *voice.stream;
    CallbackFeed& feed = stream.feed;
    const ALsizei request = static_cast<ALsizei>(feed.bufferFrames * stream.frameBytes);
    while (feed.idleCount > 0) {
        if (!force && feed.queueCount >= 2 && !stream.ended.load() &&
            FramesAvailable(stream) < feed.bufferFrames)
            break;
        const ALsizei bytes = MixerCallback(&stream, feed.scratch.data(), request);
        if (bytes <= 0)
            break;
        const ALuint buffer = feed.idle[--feed.idleCount];
        alGetError();
        alBufferData(buffer, stream.format, feed.scratch.data(), bytes, static_cast<ALsizei>(stream.rate));
        alSourceQueueBuffers(voice.source, 1, &buffer);
        if (alGetError() != AL_NO_ERROR) {
            feed.idle[feed.idleCount++] = buffer;
            return false;
        }
        feed.queue[(feed.queueStart + feed.queueCount) % FeedBufferCount] =
            QueuedBuffer{buffer, static_cast<std::uint32_t>(bytes) / stream.frameBytes};
        ++feed.queueCount;
        if (bytes < request)
            break;
    }
    return true;
}

} // namespace

// Keeps a playing or paused source's buffers topped up; a stopped or initial one waits for its start.
bool FeedCallbackStream(NativeVoice& voice, ALint sourceState) {
    if (sourceState != AL_PLAYING && sourceState != AL_PAUSED)
        return true;
    return RecyclePlayedFeedBuffers(voice, false) && FillFeedBuffers(voice, false);
}

bool PrimeCallbackFeed(NativeVoice& voice) {
    NativeStream& stream = *voice.stream;
    if (stream.queuedMode || stream.feed.bufferFrames == 0)
        return true;
    ALint state = AL_INITIAL;
    alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
    alGetError();
    if (state == AL_STOPPED) {
        // Played to its end: the source starts again from its new offset 0.
        if (!RecyclePlayedFeedBuffers(voice, true))
            return false;
        stream.feed.playedSinceBase = 0;
    } else if (state != AL_INITIAL && !RecyclePlayedFeedBuffers(voice, false)) {
        return false;
    }
    return FillFeedBuffers(voice, true);
}

double SourceOffset(const NativeVoice& voice) {
    ALdouble offset = 0.0;
    alGetSourcedSOFT(voice.source, AL_SAMPLE_OFFSET, &offset);
    const NativeStream& stream = *voice.stream;
    if (!stream.queuedMode && stream.feed.bufferFrames != 0)
        offset += static_cast<double>(stream.feed.playedSinceBase);
    return offset;
}

} // namespace Engine::Audio::Output
