// Fixture writer for movies whose soundtracks the movie audio player reads: QuickTime files with 16-bit
// PCM audio tracks (and optionally a raw video track) muxed by libavformat, also embedded at an offset
// in a larger file; and a hand-made Bink header without audio tracks (FFmpeg has no Bink encoder).
//
//   MovieTrack track; track.samples = ToInt16(Sine(22050, 22050, 440, 0.5));
//   MovieSpec movie; movie.tracks = {track};
//   const std::vector<std::uint8_t> bytes = WriteMovie(movie);
#pragma once

#include <cstdint>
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

} // namespace Karnwick::Testing
