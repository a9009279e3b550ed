// One open movie's soundtrack on the movie audio thread: FFmpeg reads the movie straight from its file
// (at an offset inside a larger file) through our own read and seek callbacks, picks one audio stream,
// decodes it and converts it to 16-bit interleaved frames at the stream's own rate. Positions are frames
// at that rate, 0 at the request's start time. Failures leave a fixed English text in Error().
#pragma once

#include "audio/media/MovieAudio.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwrContext;

namespace Engine::Audio::Media {

class MovieInput {
public:
    static constexpr std::size_t IoBufferBytes = 65536;
    static constexpr std::int64_t DecodeBudget = 262144; // samples per decoded frame and per conversion
    static constexpr int MaxRounds = 64;

    explicit MovieInput(OpenRequest request);
    ~MovieInput();
    MovieInput(const MovieInput&) = delete;
    MovieInput& operator=(const MovieInput&) = delete;

    // False with the error text; true also for a movie without audio (HasAudio false).
    bool Open();
    bool HasAudio() const { return streamIndex_ >= 0; }
    // Decodes and converts more frames into Samples(); false when none came (see Error and Ended).
    bool DecodeNext();
    // Moves to seconds x from the start time (steps 2 and 3 of a seek); false with or without a text.
    bool Seek(double seconds);

    const OpenRequest& Request() const { return request_; }
    std::int32_t Track() const { return track_; }
    std::int32_t Rate() const { return rate_; }
    std::int32_t Channels() const { return channels_; }
    const std::string& Error() const { return error_; }
    bool Ended() const { return ended_; }
    std::uint64_t DecodedFrames() const { return decodedFrames_; }

    // The converted frames, interleaved, and how many samples of them are used.
    std::vector<std::int16_t> samples;
    std::size_t readIndex = 0;
    std::int64_t samplesStart = 0; // the position of samples' first frame
    std::int64_t nextOutput = 0;   // the position of the next frame the player sends
    std::int64_t convertedEnd = 0; // the position after the last converted frame

private:
    bool Fail(const char* text);
    bool OpenContainer();
    bool OpenDecoder();
    bool ConvertFrame();
    bool FlushConversion();
    static int ReadPacket(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t SeekInput(void* opaque, std::int64_t offset, int whence);

    OpenRequest request_;
    std::int32_t track_ = -1;
    std::int32_t rate_ = 0;
    std::int32_t channels_ = 0;
    std::uint64_t decodedFrames_ = 0;
    std::string error_;
    std::ifstream file_;
    std::int64_t available_ = 0;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int streamIndex_ = -1;
    bool draining_ = false;
    bool ended_ = false;
};

} // namespace Engine::Audio::Media
