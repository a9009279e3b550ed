/*
 * Runs the playback service over a loopback output and builds the PCM parts it plays. The
 * constructor brings up the reader, then the output, then the service; the destructor's body stops
 * the service while the reader and output members still exist. Render alternates a pass of the
 * playback thread with at most one mixing period of output. Resident and streamed sources get
 * their samples from the same tone generator.
 */
#include "support/PlaybackKit.h"

#include "support/ByteWriter.h"

#include <cmath>
#include <fstream>
#include <numbers>

namespace Karnwick::Testing {

using namespace Engine::Audio;

Playback::ServiceLimits PlaybackLimits() {
    return Playback::ServiceLimits{1024, 256, 256, 0x4000000};
}

PlaybackKit::PlaybackKit(const Playback::ServiceLimits& limits, const Output::Settings& settings)
    : reader_(Streaming::ReaderSettings{1024, 0x4000000, 0x2000000}), output_(settings) {
    // Without an output the service is not started; Started() stays false and Error() gives the
    // output's reason.
    if (!output_.Started()) {
        error_ = output_.Error();
        return;
    }
    started_ = Playback::StartService(limits, error_);
}

PlaybackKit::~PlaybackKit() {
    Playback::StopService();
}

std::vector<float> PlaybackKit::Render(std::size_t frames) {
    const std::size_t period = output_.MixingPeriod();
    std::vector<float> out;
    out.reserve(frames * 2);
    for (std::size_t done = 0; done < frames;) {
        Playback::Synchronize();
        // The last pull is cut to what is left: 1000 frames with a period of 480 are taken as 480,
        // 480 and 40.
        const std::size_t count = std::min(period, frames - done);
        const std::vector<float> part = output_.Render(count);
        out.insert(out.end(), part.begin(), part.end());
        done += count;
    }
    return out;
}

namespace {

std::vector<std::uint8_t> ToneBytes(double frequency, std::uint32_t rate, std::uint64_t frames,
                                    std::uint32_t channels, double amplitude) {
    ByteWriter out;
    for (std::uint64_t i = 0; i < frames; ++i) {
        const double value =
            amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate);
        // An amplitude of 0.5 peaks at 16384 (0.5 * 32767, rounded). The amplitude must not exceed
        // 1, or the value leaves the 16-bit range.
        const auto sample = static_cast<std::int16_t>(std::lround(value * 32767.0));
        for (std::uint32_t c = 0; c < channels; ++c)
            out.I16(sample);
    }
    return out.Take();
}

Assets::PartSource PcmSource(std::uint32_t rate, std::uint32_t channels, std::uint64_t bytes) {
    Assets::PartSource source;
    source.size = static_cast<std::uint32_t>(bytes);
    source.codecKind = static_cast<std::uint32_t>(Assets::CodecKind::Pcm16);
    source.channels = channels;
    source.sampleRate = rate;
    return source;
}

} // namespace

Assets::PartSource ToneSource(double frequency, std::uint32_t rate, std::uint64_t frames,
                              std::uint32_t channels, double amplitude) {
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
        ToneBytes(frequency, rate, frames, channels, amplitude));
    // The size has to be read here, before the next line moves the pointer away.
    Assets::PartSource source = PcmSource(rate, channels, bytes->size());
    source.residentData = std::move(bytes);
    return source;
}

Assets::PartSource StreamedToneSource(const std::filesystem::path& file, double frequency, std::uint32_t rate,
                                      std::uint64_t frames) {
    const std::vector<std::uint8_t> bytes = ToneBytes(frequency, rate, frames, 1, 0.5);
    // The output stream is a temporary that closes at the end of this statement, so the bytes are
    // in the file before the streaming file object is made.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    Assets::PartSource source = PcmSource(rate, 1, bytes.size());
    source.streamFile = std::make_shared<Streaming::File>(file, bytes.size());
    return source;
}

Playback::PartSpec PartOf(std::vector<Assets::PartSource> sources) {
    Playback::PartSpec spec;
    spec.sources = std::move(sources);
    return spec;
}

std::vector<Playback::PartRequest> RequestsOf(std::vector<Playback::PartSpec> specs) {
    std::vector<Playback::PartRequest> requests;
    for (Playback::PartSpec& spec : specs)
        requests.push_back({std::move(spec), Output::SourceParameters{}});
    return requests;
}

} // namespace Karnwick::Testing
