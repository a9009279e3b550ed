// Starts placed against an anchor: a stream joining a group, or the successor of a hand-over, sounds its
// first frame when the anchor reaches the corresponding frame. With OpenAL's start at a device-clock time,
// the start is placed at most 1 ms ahead of the anchor's clock reading and the rest of the distance is a
// lead-in (a negative offset). Without it, the device thread starts the stream itself: the pump starts it
// in the mixing period that begins once the anchor has got there, together with every other stream due
// in the same pass.
#include "audio/output/DeviceOperations.h"

#include <algorithm>
#include <cmath>

namespace Engine::Audio::Output {

namespace {

struct AnchorReading {
    ALint state = AL_INITIAL;
    double frames = 0.0;    // the anchor's position on its own timeline
    std::int64_t clock = 0; // the device clock of the reading, ns
};

AnchorReading ReadAnchor(const NativeVoice& anchor) {
    AnchorReading reading;
    alGetSourcei(anchor.source, AL_SOURCE_STATE, &reading.state);
    ALint64SOFT offsetClock[2] = {0, 0};
    alGetSourcei64vSOFT(anchor.source, AL_SAMPLE_OFFSET_CLOCK_SOFT, offsetClock);
    reading.clock = offsetClock[1];
    if (reading.state == AL_STOPPED)
        reading.frames = static_cast<double>(anchor.stream->queued);
    else
        reading.frames =
            static_cast<double>(anchor.stream->base) + static_cast<double>(offsetClock[0]) / 4294967296.0;
    return reading;
}

// The anchor's frame at which the stream's start frame lies.
double AnchorTarget(const NativeStream& stream, const NativeStream& anchor) {
    return static_cast<double>(anchor.rate) * static_cast<double>(stream.chain.startFrame) /
           static_cast<double>(stream.rate);
}

// Whether the anchor has got to the stream's start. The start frame is the first of the stream's frames at
// or after the requested time, which on another rate can lie a fraction of a frame past the anchor's
// last one: an anchor that has played out its end has got as far as it ever will.
bool AnchorReached(const NativeStream& stream, const NativeVoice& anchor, const AnchorReading& reading) {
    if (reading.state != AL_PLAYING && reading.state != AL_STOPPED)
        return false;
    if (reading.frames >= AnchorTarget(stream, *anchor.stream))
        return true;
    const NativeStream& ending = *anchor.stream;
    return reading.state == AL_STOPPED && ending.ended.load() && ending.queued == ending.written.load();
}

double Dot(const Vector3& a, const Vector3& b) {
    return static_cast<double>(a[0]) * b[0] + static_cast<double>(a[1]) * b[1] +
           static_cast<double>(a[2]) * b[2];
}

} // namespace

std::int64_t DeviceClock(Device& device) {
    if (!device.compat.clock)
        return 0;
    ALCint64SOFT clock = 0;
    device.compat.clock(device.device, ALC_DEVICE_CLOCK_SOFT, 1, &clock);
    return clock;
}

NativeVoice* ResolveAnchor(Device& device, const StartChain& chain) {
    if (chain.anchorRecord)
        return chain.anchorRecord->stream ? chain.anchorRecord.get() : nullptr;
    NativeVoice* anchor = FindVoice(device, chain.anchor);
    if (!anchor)
        return nullptr;
    if (anchor->stream->chain.valid && anchor->retiring && anchor->retiring->stream)
        return anchor->retiring.get();
    return anchor;
}

Vector3 ListenerVelocityInListenerSpace(const ListenerParameters& listener) {
    const Vector3 side = {listener.forward[1] * listener.up[2] - listener.forward[2] * listener.up[1],
                          listener.forward[2] * listener.up[0] - listener.forward[0] * listener.up[2],
                          listener.forward[0] * listener.up[1] - listener.forward[1] * listener.up[0]};
    return {static_cast<float>(Dot(listener.velocity, side)),
            static_cast<float>(Dot(listener.velocity, listener.up)),
            static_cast<float>(-Dot(listener.velocity, listener.forward))};
}

double EffectivePitch(Device& device, const NativeVoice& voice) {
    const SourceParameters& parameters = voice.parameters;
    const double pitch = parameters.pitch;
    if (parameters.spatialMode == SpatialMode::ListenerPanned)
        return pitch;
    // OpenAL's Doppler ratio, along the axis from the source to the listener.
    Vector3 toListener{};
    Vector3 listenerVelocity{};
    if (parameters.spatialMode == SpatialMode::World) {
        for (int i = 0; i < 3; ++i)
            toListener[i] = device.listener.position[i] - parameters.position[i];
        listenerVelocity = device.listener.velocity;
    } else {
        for (int i = 0; i < 3; ++i)
            toListener[i] = -parameters.position[i];
        listenerVelocity = ListenerVelocityInListenerSpace(device.listener);
    }
    const double distance = std::sqrt(Dot(toListener, toListener));
    if (!std::isfinite(distance) || distance < 1e-12)
        return pitch;
    const double speedOfSound = alGetFloat(AL_SPEED_OF_SOUND);
    const double dopplerFactor = alGetFloat(AL_DOPPLER_FACTOR);
    const double listenerSpeed = Dot(toListener, listenerVelocity) / distance;
    const double sourceSpeed = Dot(toListener, parameters.velocity) / distance;
    const double numerator = speedOfSound - dopplerFactor * listenerSpeed;
    const double denominator = speedOfSound - dopplerFactor * sourceSpeed;
    if (!(numerator > 0.0) || !(denominator > 0.0))
        return 0.0;
    return pitch * numerator / denominator;
}

bool ScheduleStart(Device& device, NativeVoice& voice, bool prepareOnly) {
    RefreshStream(device, voice, false);
    NativeStream& stream = *voice.stream;
    if (!stream.chain.valid)
        return true;
    prepareOnly = prepareOnly || stream.state != StreamState::Playing;
    const NativeVoice* anchor = ResolveAnchor(device, stream.chain);
    if (!anchor)
        return true;
    const AnchorReading reading = ReadAnchor(*anchor);
    const double anchorPitch = EffectivePitch(device, *anchor);
    const double pitch = EffectivePitch(device, voice);
    if (!(anchorPitch > 0.0) || !std::isfinite(anchorPitch) || !(pitch > 0.0) || !std::isfinite(pitch))
        return false;
    const double anchorRate = anchor->stream->rate;
    const double rate = stream.rate;
    const double remaining = std::max(0.0, AnchorTarget(stream, *anchor->stream) - reading.frames);
    const double frequency = device.frequency;

    alSourceRewind(voice.source);
    if (device.compat.playAtTime) {
        double lead = 0.0;
        if (!prepareOnly && reading.state != AL_INITIAL)
            lead = std::trunc(std::min(0.001, 0.5 * remaining / (anchorRate * anchorPitch)) * frequency);
        const std::int64_t delay = std::llround(lead / frequency * 1e9);
        const double leadIn = std::max(0.0, remaining - anchorRate * lead / frequency * anchorPitch);
        device.compat.al.alSourcedSOFT(voice.source, AL_SAMPLE_OFFSET,
                                       -leadIn * rate / anchorRate * pitch / anchorPitch);
        if (reading.state == AL_INITIAL) {
            stream.chain.startClock = 0;
        } else if (prepareOnly) {
            alSourcePlay(voice.source);
            alSourcePause(voice.source);
            stream.chain.startClock = 0;
        } else {
            stream.chain.startClock = reading.clock + delay;
            device.compat.playAtTime(voice.source, stream.chain.startClock);
        }
    } else {
        // The pump starts it once the anchor has got there; a start already due goes now.
        stream.chain.awaitingEmulatedStart = true;
        stream.chain.startClock = std::numeric_limits<std::int64_t>::max();
        device.startsMayWait = true;
        if (!prepareOnly && AnchorReached(stream, *anchor, reading)) {
            alSourcePlay(voice.source);
            stream.chain.awaitingEmulatedStart = false;
            stream.chain.startClock = DeviceClock(device);
        }
    }
    const double start = static_cast<double>(stream.chain.startFrame) - rate * remaining / anchorRate;
    stream.position = std::max(stream.position, std::max(0.0, start));
    return alGetError() == AL_NO_ERROR;
}

bool RescheduleGroup(Device& device, NativeGroup& group) {
    for (const Handle member : MemberHandles(group)) {
        NativeVoice* voice = FindVoice(device, member);
        if (!voice || !voice->stream->queuedMode || !voice->stream->chain.valid)
            continue;
        if (!ScheduleStart(device, *voice, false))
            return false;
    }
    return true;
}

bool RescheduleChains(Device& device) {
    bool ok = true;
    for (auto& [handle, voice] : device.voices)
        if (voice.stream->queuedMode && voice.stream->chain.valid && !ScheduleStart(device, voice, false))
            ok = false;
    return ok;
}

bool StartDueStreams(Device& device) {
    if (!device.startsMayWait)
        return true;
    device.startBatch.clear();
    device.startVoices.clear();
    bool waiting = false;
    for (auto& [handle, voice] : device.voices) {
        NativeStream& stream = *voice.stream;
        if (!stream.chain.valid || !stream.chain.awaitingEmulatedStart)
            continue;
        if (stream.state != StreamState::Playing) {
            waiting = true;
            continue;
        }
        if (const NativeVoice* anchor = ResolveAnchor(device, stream.chain)) {
            if (!AnchorReached(stream, *anchor, ReadAnchor(*anchor))) {
                waiting = true;
                continue;
            }
        }
        device.startBatch.push_back(voice.source);
        device.startVoices.push_back(&voice);
    }
    device.startsMayWait = waiting;
    if (device.startBatch.empty())
        return true;
    const std::int64_t clock = DeviceClock(device);
    alGetError();
    alSourcePlayv(static_cast<ALsizei>(device.startBatch.size()), device.startBatch.data());
    const bool started = alGetError() == AL_NO_ERROR;
    for (NativeVoice* voice : device.startVoices) {
        StartChain& chain = voice->stream->chain;
        chain.awaitingEmulatedStart = false;
        chain.startClock = clock;
        if (!started) {
            chain = StartChain{};
            voice->stream->state = StreamState::Failed;
        }
    }
    return started;
}

} // namespace Engine::Audio::Output
