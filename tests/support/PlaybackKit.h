// The playback service as the program runs it, over a loopback output: the stream reader, the output and
// the playback thread, all stopped at the end of the kit. Render lets the playback thread complete a pass
// before each mixing period, so the parts are fed as a real device would drain them; publications are
// read after Synchronize. Parts are PCM tones whose frequencies tell parts, segments and cycles apart.
#pragma once

#include "audio/assets/PartSource.h"
#include "audio/playback/Playback.h"
#include "support/OutputLoopback.h"
#include "support/StreamReaderKit.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Karnwick::Testing {

// The start-up limits of the playback service.
Engine::Audio::Playback::ServiceLimits PlaybackLimits();

class PlaybackKit {
public:
    explicit PlaybackKit(const Engine::Audio::Playback::ServiceLimits& limits = PlaybackLimits(),
                         const Engine::Audio::Output::Settings& settings = LoopbackSettings());
    ~PlaybackKit();
    PlaybackKit(const PlaybackKit&) = delete;
    PlaybackKit& operator=(const PlaybackKit&) = delete;

    bool Started() const { return started_; }
    const std::string& Error() const { return error_; }
    OutputLoopback& Output() { return output_; }

    // Interleaved stereo at 48 kHz, one pass of the playback thread before each mixing period.
    std::vector<float> Render(std::size_t frames);
    // Passes until the condition holds (at most the count); its last answer.
    template <typename Condition> bool PassUntil(Condition condition, int passes = 2000) {
        for (int i = 0; i < passes; ++i) {
            if (!Engine::Audio::Playback::Synchronize())
                return false;
            if (condition())
                return true;
        }
        return false;
    }

private:
    StreamReaderScope reader_;
    OutputLoopback output_;
    bool started_ = false;
    std::string error_;
};

// Mono or stereo 16-bit PCM of a sine (the same in both channels), as resident bytes.
Engine::Audio::Assets::PartSource ToneSource(double frequency, std::uint32_t rate, std::uint64_t frames,
                                             std::uint32_t channels = 1, double amplitude = 0.5);
// The same tone written to a file below the folder and streamed from it.
Engine::Audio::Assets::PartSource StreamedToneSource(const std::filesystem::path& file, double frequency,
                                                     std::uint32_t rate, std::uint64_t frames);
// A part of the sources.
Engine::Audio::Playback::PartSpec PartOf(std::vector<Engine::Audio::Assets::PartSource> sources);
std::vector<Engine::Audio::Playback::PartRequest>
RequestsOf(std::vector<Engine::Audio::Playback::PartSpec> specs);

} // namespace Karnwick::Testing
