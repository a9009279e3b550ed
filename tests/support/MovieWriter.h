// Fixture writer for movies: QuickTime files with 16-bit PCM audio tracks (and optionally a raw video
// track) muxed by libavformat, also embedded at an offset in a larger file; MP4 files of solid-colour
// MPEG-4 pictures; and hand-made Bink files (FFmpeg has no Bink encoder) whose frames are all zero bytes,
// which FFmpeg's Bink decoder turns into black pictures.
//
//   MovieTrack track; track.samples = ToInt16(Sine(22050, 22050, 440, 0.5));
//   MovieSpec movie; movie.tracks = {track};
//   const std::vector<std::uint8_t> bytes = WriteMovie(movie);
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace Karnwick::Testing {

struct MovieTrack {
    std::uint32_t channels = 1;
    std::uint32_t rate = 22050;
    std::vector<std::int16_t> samples; // interleaved
    std::int64_t firstStamp = 0;       // frames: the stamp of the first packet
    std::uint32_t framesPerPacket = 1024;
};

struct MovieSpec {
    std::vector<MovieTrack> tracks;
    bool video = false; // a small raw video track besides the audio
};

// Throws std::runtime_error when libavformat fails.
std::vector<std::uint8_t> WriteMovie(const MovieSpec& movie);
// A Bink file header with one frame and no audio track.
std::vector<std::uint8_t> WriteBinkWithoutAudio();

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

struct ColourMovieSpec {
    std::uint32_t width = 64;
    std::uint32_t height = 48;
    std::vector<Rgb> frames; // one solid colour a picture
    int rateNum = 10;
    int rateDen = 1;
};

// An MP4 of MPEG-4 Part 2 pictures, each a key frame. Throws std::runtime_error when libav fails.
std::vector<std::uint8_t> WriteColourMp4(const ColourMovieSpec& movie);

struct BinkSpec {
    std::uint32_t width = 32;
    std::uint32_t height = 32;
    std::uint32_t frames = 3;
    std::uint32_t rateNum = 10;
    std::uint32_t rateDen = 1;
    std::uint32_t prefix = 0; // bytes of 0x20 in front of the Bink data
};

// A Bink file with a frame index and frames of zero bytes, no audio track.
std::vector<std::uint8_t> WriteBink(const BinkSpec& movie);

// A still picture of one colour (alpha 255) written by SDL_image: PNG, or JPEG for a ".jpg" or
// ".jpeg" path. Throws std::runtime_error when SDL fails.
void WriteStill(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height, Rgb colour);

} // namespace Karnwick::Testing
