// Turns a part decoder's 16-bit frames into float frames of the output's channel count (one or two) and
// rate: a gain, a mix down to mono or a copy up to stereo, and libswresample's resampling. At the end of
// a part Drain empties the resampler and pads the output with the last input frame up to the exact length
// the input stands for: ceil(frames fed x output rate / input rate). Fixed staging buffers, no allocation
// per call. Lives on the playback thread.
#pragma once

#include "audio/decode/PartDecoder.h"
#include "audio/decode/Status.h"

#include <array>
#include <cstdint>

struct SwrContext;

namespace Engine::Audio::Decode {

struct Converted {
    ReadStatus status = ReadStatus::Failed;
    std::uint32_t frames = 0;
};

class FormatConverter {
public:
    static constexpr std::size_t StagingSamples = 2048;
    static constexpr std::size_t FloatSamples = 4096;

    // Throws std::runtime_error "Cannot initialize audio part format conversion" when libswresample
    // refuses the rates or the channel count (1 or 2).
    FormatConverter(std::uint32_t inputRate, std::uint32_t channels, std::uint32_t outputRate);
    ~FormatConverter();
    FormatConverter(const FormatConverter&) = delete;
    FormatConverter& operator=(const FormatConverter&) = delete;

    // Frames of the decoder (decoderChannels each) converted into out (capacity in output frames).
    Converted ConvertDecoded(PartDecoder& decoder, std::uint32_t decoderChannels, float gain, float* out,
                             std::uint32_t capacity);
    // Zero frames from remaining, which drops by what was fed; finished when none remain.
    Converted ConvertSilence(std::uint64_t& remaining, float* out, std::uint32_t capacity);
    // The end of the part: no input is taken after it.
    Converted Drain(float* out, std::uint32_t capacity);

    std::uint64_t FramesFed() const { return fed_; }
    std::uint64_t FramesProduced() const { return produced_; }

private:
    int Convert(float* out, std::uint32_t capacity, const float* in, std::uint32_t frames);

    SwrContext* resampler_ = nullptr;
    std::array<std::int16_t, StagingSamples> staging_{};
    std::array<float, FloatSamples> input_{};
    std::uint32_t inputRate_ = 0;
    std::uint32_t channels_ = 0;
    std::uint32_t outputRate_ = 0;
    std::uint64_t fed_ = 0;
    std::uint64_t produced_ = 0;
    std::array<float, 2> held_{};
    bool draining_ = false;
};

} // namespace Engine::Audio::Decode
