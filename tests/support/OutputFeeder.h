// Plays a signal through one output stream on a loopback device: each period, submits as much of the
// signal as the stream has room for, then renders the period; the rendered output is kept.
#pragma once

#include "audio/output/Output.h"
#include "support/OutputLoopback.h"

#include <cstddef>
#include <vector>

namespace Karnwick::Testing {

class OutputFeeder {
public:
    // samples: interleaved for the stream's channels, converted to its sample type.
    OutputFeeder(Engine::Audio::Output::Handle handle, std::size_t channels, std::int32_t sampleType,
                 std::vector<float> samples);

    // Submits what fits; ends the stream once everything is in when asked.
    void Feed(bool endWhenDone = false);
    // Feeds and renders until the output holds the frames.
    void Play(OutputLoopback& output, std::size_t frames, bool endWhenDone = false);
    // Frames of the signal submitted so far.
    std::size_t Submitted() const { return submitted_; }
    // Interleaved stereo output rendered by Play.
    const std::vector<float>& Output() const { return rendered_; }

private:
    Engine::Audio::Output::Handle handle_;
    std::size_t channels_;
    std::int32_t sampleType_;
    std::vector<float> samples_;
    std::size_t submitted_ = 0;
    bool ended_ = false;
    std::vector<float> rendered_;
};

} // namespace Karnwick::Testing
