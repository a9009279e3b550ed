// The movie decoder: one process-wide decoder, reused for every movie, that opens a video through
// FFmpeg over a window of its file (Bink data may sit behind a 30-byte prefix) or a still picture
// through SDL_image, hands out one BGRA picture at a time and keeps the movie's sound (played by the
// movie audio service) in step with the pictures. Main thread only.
#pragma once

#include "audio/media/MovieAudio.h"
#include "core/Files.h"

#include <climits>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwsContext;

namespace Engine::Movies {

// FFmpeg's "no timestamp" (AV_NOPTS_VALUE).
inline constexpr std::int64_t NoTimestamp = INT64_MIN;

// The file window FFmpeg reads: positions it sees are relative to baseOffset.
struct MovieInput {
    Files::InputFile file;
    std::uint64_t baseOffset = 0;
    std::uint64_t length = 0;
};

struct MovieDecoder {
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    MovieInput input;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    std::int32_t stream = -1;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t frameCount = 0;
    std::uint32_t rateNum = 30;
    std::uint32_t rateDen = 1;
    float pixelAspect = 1.0f;
    bool still = false;
    bool frameReady = false;
    bool eofSent = false;
    double frameDuration = 0.0;
    // The picture: width x height x 4 bytes, B G R A, rows top-down, no padding; for video followed by
    // FrameBufferSlack bytes that the converter's block writes may touch past the last row.
    std::vector<std::uint8_t> pixels;
    std::int64_t lastPts = NoTimestamp; // of the last converted picture, stream time base
    bool audioFirstFrame = false;
    bool audioStarted = false;
    bool audioPaused = false;
    bool audioRestartPending = false;
    bool audioErrorReported = false;
};

// The one decoder of the process.
MovieDecoder& Decoder();

// Pictures larger than this on a side, or with more pixels in all, do not open.
inline constexpr std::uint32_t MaxPictureSide = 16384;
inline constexpr std::uint64_t MaxPicturePixels = std::uint64_t{1} << 26;
inline constexpr int IoBufferBytes = 65536;
// One row of slack and 64 bytes more: swscale's converters write whole blocks of pixels.
inline std::size_t FrameBufferSlack(std::uint32_t width) {
    return std::size_t{width} * 4 + 64;
}

bool OpenVideoSource(const std::filesystem::path& path, bool bink, std::int32_t audioTrack);
bool OpenStillSource(const std::filesystem::path& path);
bool DecodeNextFrame();
// The next picture (null when none comes): its size and how long it lasts.
const std::uint8_t* CurrentFrame(std::uint32_t& width, std::uint32_t& height, double& frameDuration);
// The picture of frame n (from 1; clamped to 1..frameCount).
const std::uint8_t* SeekToFrame(std::uint32_t n, std::uint32_t& width, std::uint32_t& height);
void CloseDecoder();
// Seeks the video stream back to the key frame at or before the timestamp (stream time base); false
// when the demuxer fails, or for a Bink stream without a frame index (which FFmpeg cannot seek).
bool SeekVideoStream(std::int64_t timestamp);
// Rewinds a looping movie to its start: the next picture is the first again, and its sound restarts
// with it. False when nothing is open or the seek fails.
bool RewindDecoder();

// FFmpeg's read and seek callbacks over a MovieInput.
int ReadPacket(void* input, std::uint8_t* buffer, int size);
std::int64_t SeekInput(void* input, std::int64_t offset, int whence);

void SetMovieAudioPaused(bool paused);
void StartMovieAudioIfDue();

// ".bik" or ".int", without regard to case.
bool IsBinkName(const std::filesystem::path& path);

// The movie audio service as the decoder calls it; tests install a double and put the service back.
struct MovieAudioPort {
    bool (*open)(Audio::Media::OpenRequest request, std::string& error) = nullptr;
    bool (*start)() = nullptr;
    bool (*setPaused)(bool paused) = nullptr;
    bool (*seek)(double seconds) = nullptr;
    bool (*close)() = nullptr;
    Audio::Media::Status (*status)() = nullptr;
};
MovieAudioPort& MovieAudio();
// The port that reaches the movie audio service.
MovieAudioPort ServiceMovieAudio();

} // namespace Engine::Movies
