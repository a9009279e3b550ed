// The reference of the audio benchmarks: OpenAL Soft mixing mono sources that loop a static buffer of a
// quiet 440 Hz tone on a loopback device of its own, one period at a time; one second of audio per
// iteration, timed as the process's CPU time.
#pragma once

#include "ProcessCpu.h"
#include "audio/output/AlCompat.h"
#include "support/ToneAnalysis.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace Karnwick::Bench {

// Renders on the calling thread: a loopback device has no playback of its own, so mixing happens
// only inside the render calls that the loop times. Setup and teardown stay outside the measured
// time. The benchmark must be registered with UseManualTime for the reported CPU time to count,
// and period must be above zero.
inline void MixStaticSources(benchmark::State& state, int count, int rate, std::size_t period) {
    ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
    // Pairs of attribute and value, ended by a zero. The render format is stereo float, which
    // sizes the mix buffer below, and the output limiter is off so that its work is not measured.
    const ALCint attributes[] = {ALC_FREQUENCY,
                                 rate,
                                 ALC_MAX_AUXILIARY_SENDS,
                                 1,
                                 ALC_MONO_SOURCES,
                                 1024,
                                 ALC_STEREO_SOURCES,
                                 0,
                                 ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 ALC_OUTPUT_LIMITER_SOFT,
                                 ALC_FALSE,
                                 0};
    ALCcontext* context = device ? alcCreateContext(device, attributes) : nullptr;
    if (!context || !alcSetThreadContext(context)) {
        state.SkipWithError("no loopback device");
        return;
    }
    const std::vector<std::int16_t> second =
        Karnwick::Testing::ToInt16(Karnwick::Testing::Sine(rate, rate, 440.0, 0.01));
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    // The size is in bytes, two per 16-bit sample.
    alBufferData(buffer, AL_FORMAT_MONO16, second.data(), static_cast<ALsizei>(second.size() * 2), rate);
    std::vector<ALuint> sources(count);
    alGenSources(count, sources.data());
    for (const ALuint source : sources) {
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(source, AL_LOOPING, AL_TRUE);
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        // Without spatialisation the sources are mixed without 3D panning.
        alSourcei(source, AL_SOURCE_SPATIALIZE_SOFT, AL_FALSE);
    }
    alSourcePlayv(count, sources.data());
    // Interleaved stereo: two floats per frame of the period.
    std::vector<float> mixed(period * 2);
    for (auto _ : state) {
        const double start = ProcessCpuSeconds();
        // Whole periods only, so the last may run past the second: at rate 48000 and period 1024,
        // 47 calls render 48128 frames.
        for (std::size_t done = 0; done < static_cast<std::size_t>(rate); done += period) {
            alcRenderSamplesSOFT(device, mixed.data(), static_cast<ALCsizei>(period));
            benchmark::DoNotOptimize(mixed.data());
        }
        state.SetIterationTime(ProcessCpuSeconds() - start);
    }
    // Sources go first, since a buffer still attached to a source cannot be deleted.
    alDeleteSources(count, sources.data());
    alDeleteBuffers(1, &buffer);
    alcSetThreadContext(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}

} // namespace Karnwick::Bench
