// Ogg Vorbis parts (codec kind 3): our own Ogg layer (OggPackets) hands the packets to FFmpeg's Vorbis
// decoder. The three header packets are checked against the part's channels and rate and become the
// codec's extradata; the audio packets' durations come from FFmpeg's Vorbis parser, which lets the
// decoder trim the stream's start and end to the granule positions of the pages. Frames come out as
// 16-bit samples one at a time. Any invalid step fails the decoder for good. Lives on the playback thread
// inside its part decoder.
#pragma once

#include "audio/assets/PartSource.h"
#include "audio/decode/OggPackets.h"
#include "audio/decode/Status.h"

#include <array>
#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVVorbisParseContext;

namespace Engine::Audio::Decode {

struct FrameResult {
    StepStatus status = StepStatus::Invalid;
    std::uint32_t frames = 0; // done without a frame: the stream has ended
};

class VorbisDecoder {
public:
    static constexpr int MaxPacketsPerFrame = 32;

    // The source carries the channels, rate, stream count and stream index.
    explicit VorbisDecoder(Assets::PartSource source);
    ~VorbisDecoder();
    VorbisDecoder(const VorbisDecoder&) = delete;
    VorbisDecoder& operator=(const VorbisDecoder&) = delete;

    // Up to capacity frames of the part's channels as 16-bit samples, from the current decoded packet
    // (decoding the next packets while it is used up).
    FrameResult NextFrames(std::int16_t* out, std::uint32_t capacity);

    bool Failed() const { return failed_; }

private:
    StepStatus ProcessPacket();
    StepStatus ProcessHeader(const std::vector<std::uint8_t>& packet);
    StepStatus OpenCodec();
    StepStatus DecodePacket(const std::vector<std::uint8_t>& packet, std::int64_t first, std::int64_t count);

    std::uint32_t channels_ = 0;
    std::uint32_t rate_ = 0;
    OggPackets ogg_;
    bool failed_ = false;

    std::array<std::vector<std::uint8_t>, 3> headers_;
    std::uint32_t headerCount_ = 0;

    AVCodecContext* codec_ = nullptr;
    AVVorbisParseContext* parser_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;

    std::uint64_t audioPackets_ = 0;
    std::int64_t position_ = 0;
    bool tracking_ = false;
    std::int64_t windowFirst_ = 0;
    std::int64_t windowEnd_ = 0;
};

} // namespace Engine::Audio::Decode
