/*
 * Passes decoded or silent frames through one libswresample context while counting the frames fed
 * and produced. ConvertDecoded and ConvertSilence both first hand out what the resampler still
 * holds, and take new input only when that is nothing. Drain then uses the two counts and the last
 * fed frame to bring the output to its exact length. Once Drain has been called, the other two
 * fail.
 */
#include "audio/decode/FormatConverter.h"

#include <algorithm>
#include <stdexcept>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace Engine::Audio::Decode {

FormatConverter::FormatConverter(std::uint32_t inputRate, std::uint32_t channels, std::uint32_t outputRate)
    : inputRate_(inputRate), channels_(channels), outputRate_(outputRate) {
    // Input and output share one layout, so the resampler changes only the rate; ConvertDecoded
    // matches the channel count beforehand.
    AVChannelLayout layout{};
    if (channels == 1 || channels == 2)
        av_channel_layout_default(&layout, static_cast<int>(channels));
    // The tests run left to right: the rates are known to fit an int before they are cast, and the
    // context is initialized only once it exists.
    const bool made =
        (channels == 1 || channels == 2) && inputRate > 0 && outputRate > 0 && inputRate <= INT32_MAX &&
        outputRate <= INT32_MAX &&
        swr_alloc_set_opts2(&resampler_, &layout, AV_SAMPLE_FMT_FLT, static_cast<int>(outputRate), &layout,
                            AV_SAMPLE_FMT_FLT, static_cast<int>(inputRate), 0, nullptr) >= 0 &&
        resampler_ && swr_init(resampler_) >= 0;
    av_channel_layout_uninit(&layout);
    // A constructor that throws gets no destructor call, so the context is freed here.
    if (!made) {
        swr_free(&resampler_);
        throw std::runtime_error("Cannot initialize audio part format conversion");
    }
}

FormatConverter::~FormatConverter() {
    swr_free(&resampler_);
}

// A null input flushes the resampler (its end); an input of no frames only takes what it holds.
int FormatConverter::Convert(float* out, std::uint32_t capacity, const float* in, std::uint32_t frames) {
    // Interleaved samples count as a single plane in libswresample, so one pointer each way is
    // enough for stereo too.
    std::uint8_t* outPlanes[1] = {reinterpret_cast<std::uint8_t*>(out)};
    const std::uint8_t* inPlanes[1] = {reinterpret_cast<const std::uint8_t*>(in)};
    return swr_convert(resampler_, outPlanes, static_cast<int>(std::min<std::uint32_t>(capacity, INT32_MAX)),
                       in ? inPlanes : nullptr, static_cast<int>(frames));
}

Converted FormatConverter::ConvertDecoded(PartDecoder& decoder, std::uint32_t decoderChannels, float gain,
                                          float* out, std::uint32_t capacity) {
    if (draining_ || (decoderChannels != 1 && decoderChannels != 2))
        return {ReadStatus::Failed, 0};
    // Output that did not fit an earlier call waits in the resampler. Taking it before any new
    // input keeps that backlog from growing.
    const int pending = Convert(out, capacity, input_.data(), 0);
    if (pending < 0)
        return {ReadStatus::Failed, 0};
    if (pending > 0) {
        produced_ += static_cast<std::uint64_t>(pending);
        return {ReadStatus::Delivered, static_cast<std::uint32_t>(pending)};
    }
    // 2048 staging samples are 2048 mono or 1024 stereo frames. The widest case, mono copied up to
    // stereo, makes 4096 floats and just fills input_.
    const FramesRead read =
        decoder.ReadFrames(staging_.data(), static_cast<std::uint32_t>(StagingSamples / decoderChannels));
    if (read.status == ReadStatus::Failed)
        return {ReadStatus::Failed, read.frames};
    // Maps -32768 to -1.0 and 32767 to just below 1.0.
    constexpr float Scale = 1.0f / 32768.0f;
    for (std::uint32_t i = 0; i < read.frames; ++i) {
        if (decoderChannels == 1) {
            const float sample = staging_[i] * Scale * gain;
            input_[i * channels_] = sample;
            if (channels_ == 2)
                input_[i * 2 + 1] = sample;
        } else {
            const float left = staging_[i * 2] * Scale;
            const float right = staging_[i * 2 + 1] * Scale;
            if (channels_ == 1) {
                // Halving the sum keeps two full-scale channels within full scale before the gain.
                input_[i] = (left + right) * 0.5f * gain;
            } else {
                input_[i * 2] = left * gain;
                input_[i * 2 + 1] = right * gain;
            }
        }
    }
    const int converted = Convert(out, capacity, input_.data(), read.frames);
    if (converted < 0)
        return {ReadStatus::Failed, 0};
    if (read.frames > 0) {
        // Keeps the last frame for Drain's padding. Three stereo frames give index 4 and the slots
        // 4 and 5; in mono both slots take the same sample.
        const std::size_t last = std::size_t{read.frames - 1} * channels_;
        held_ = {input_[last], input_[last + channels_ - 1]};
        fed_ += read.frames;
    }
    produced_ += static_cast<std::uint64_t>(converted);
    // The status is the decoder's own, so Finished can come while the resampler still holds
    // frames; Drain brings those out. A Delivered result may carry no frames.
    return {read.status, static_cast<std::uint32_t>(converted)};
}

Converted FormatConverter::ConvertSilence(std::uint64_t& remaining, float* out, std::uint32_t capacity) {
    if (draining_)
        return {ReadStatus::Failed, 0};
    const int pending = Convert(out, capacity, input_.data(), 0);
    if (pending < 0)
        return {ReadStatus::Failed, 0};
    if (pending > 0) {
        produced_ += static_cast<std::uint64_t>(pending);
        return {ReadStatus::Delivered, static_cast<std::uint32_t>(pending)};
    }
    // One call feeds at most 4096 mono or 2048 stereo frames, the size of input_.
    const auto frames =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(FloatSamples / channels_, remaining));
    std::fill_n(input_.begin(), std::size_t{frames} * channels_, 0.0f);
    const int converted = Convert(out, capacity, input_.data(), frames);
    if (converted < 0)
        return {ReadStatus::Failed, 0};
    // Lowered only after the conversion succeeded, so a failed call leaves the caller's count as
    // it was.
    remaining -= frames;
    fed_ += frames;
    // Padding after silence must be silent too, not a repeat of the last decoded frame.
    if (frames > 0)
        held_ = {0.0f, 0.0f};
    produced_ += static_cast<std::uint64_t>(converted);
    return {remaining == 0 ? ReadStatus::Finished : ReadStatus::Delivered,
            static_cast<std::uint32_t>(converted)};
}

// Meant to be called until it reports Finished: first it hands out the flushed frames, then the
// padding, each bounded by the capacity.
Converted FormatConverter::Drain(float* out, std::uint32_t capacity) {
    draining_ = true;
    const int flushed = Convert(out, capacity, nullptr, 0);
    if (flushed < 0)
        return {ReadStatus::Failed, 0};
    const std::uint64_t in = inputRate_;
    // Rounds up fed x output rate / input rate, split into whole input seconds and a rest so that
    // the product stays small. 1000 frames from 44100 to 48000 Hz are 1088.4, so 1089 are
    // expected; no frames fed gives 0.
    const std::uint64_t expected = (in + outputRate_ * (fed_ % in) - 1) / in + outputRate_ * (fed_ / in);
    // The min keeps the unsigned difference at 0 when more than expected has already been
    // produced.
    const std::uint64_t owed = expected - std::min(produced_, expected);
    std::uint64_t count = std::min<std::uint64_t>(static_cast<std::uint64_t>(flushed), owed);
    // Padding starts only when the flush gives nothing more; flushed frames beyond those owed are
    // left out of the count.
    if (flushed == 0 && owed > 0) {
        count = std::min<std::uint64_t>(capacity, owed);
        for (std::uint64_t i = 0; i < count; ++i)
            for (std::uint32_t channel = 0; channel < channels_; ++channel)
                out[i * channels_ + channel] = held_[channel];
    }
    produced_ += count;
    return {count == 0 ? ReadStatus::Finished : ReadStatus::Delivered, static_cast<std::uint32_t>(count)};
}

} // namespace Engine::Audio::Decode
