// The device thread's pass over every source, after each command and at least every 5 ms.
#include "audio/output/DeviceOperations.h"
#include "core/Log.h"

namespace Engine::Audio::Output {

namespace {

// A hand-over's outgoing source plays out its queue; once its successor has started and it has finished,
// it goes.
void ServeRetiring(Device& device, NativeVoice& voice) {
    NativeVoice& retiring = *voice.retiring;
    if (!retiring.stream) {
        voice.retiring.reset();
        --device.retiringCount;
        return;
    }
    RefreshStream(device, retiring, false);
    RefillStream(device, retiring, retiring.stream->written.load());
    if (voice.stream->chain.valid || RefreshStream(device, retiring, false) != StreamState::Finished)
        return;
    device.bytesInUse -= retiring.bytes;
    ReleaseVoice(retiring);
    voice.retiring.reset();
    --device.retiringCount;
}

// One source's share of the pump.
void ServeVoice(Device& device, Handle handle, NativeVoice& voice, std::int64_t clock) {
    if (clock != NativeVoice::NotPumped && voice.pumpedAt == clock)
        return;
    voice.pumpedAt = NativeVoice::NotPumped;
    if (voice.retiring)
        ServeRetiring(device, voice);
    NativeStream& stream = *voice.stream;
    // Retiring sources, groups and scheduled starts hang on other sources: they are served each time.
    const bool alone = !voice.retiring && !stream.group && !stream.chain.valid;
    if (stream.state != StreamState::Playing) {
        if (alone)
            voice.pumpedAt = clock;
        return;
    }
    if (stream.group) {
        if (stream.group->count > 0 && stream.group->members[0] == handle)
            ServeGroup(device, *stream.group);
        return;
    }
    if (stream.queuedMode) {
        RefreshStream(device, voice, false);
        RefillStream(device, voice, stream.written.load());
    }
    RefreshStream(device, voice, true);
    if (alone && !stream.chain.valid)
        voice.pumpedAt = clock;
}

} // namespace

void PumpSources(Device& device) {
    if (!device.disconnected && !DeviceConnected(device.compat, device.device)) {
        device.disconnected = true;
        if (device.generation)
            device.generation->fetch_add(1, std::memory_order_release);
        Log::Warn("audio output: device disconnected");
    }
    // What the pump does for a source depends on what OpenAL has mixed (counted by the device clock) and
    // on what commands did to it (each command that addresses it marks it). A source served at this
    // clock and not marked since would see the same and do the same again: it is skipped, so that the
    // pump after each command costs only the sources that command touched.
    const std::int64_t clock =
        device.compat.clock && !device.disconnected ? DeviceClock(device) : NativeVoice::NotPumped;
    const bool settled = clock != NativeVoice::NotPumped && clock == device.pumpClock && device.pumpSettled &&
                         device.settledMarks == device.voiceMarks;
    device.pumpClock = clock;
    if (!settled) {
        const std::uint64_t marks = device.voiceMarks;
        bool allPumped = clock != NativeVoice::NotPumped;
        for (auto& [handle, voice] : device.voices) {
            ServeVoice(device, handle, voice, clock);
            allPumped = allPumped && voice.pumpedAt == clock;
        }
        device.pumpSettled = allPumped && device.voiceMarks == marks;
        device.settledMarks = marks;
    }
    if (device.compat.EmulatesStartDelay())
        StartDueStreams(device);
}

} // namespace Engine::Audio::Output
