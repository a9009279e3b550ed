// The movie audio service: one thread that plays a movie's soundtrack into an output stream and
// publishes the clock the picture follows. Callers post commands and wait for each one's result; they
// never touch the player. Every call returns false (QueryStatus the default status) while the service is
// absent or stopping, and a post made on the movie audio thread itself returns false at once.
#pragma once

#include "audio/output/Records.h"

#include <cstdint>
#include <string>

namespace Engine::Audio::Media {

struct OpenRequest {
    std::wstring path;       // the file that holds the movie
    std::int64_t offset = 0; // of the movie inside that file
    bool bink = false;       // the container: Bink, else QuickTime
    std::int32_t track = 0;  // among the movie's audio streams; the first when out of range
    float volume = 1.0f;     // finite, not negative
    double startTime = 0.0;  // seconds of movie time at audio position 0; finite, at most 1e9 in magnitude
};

namespace PlayerState {
inline constexpr std::int32_t Idle = 0; // nothing open, or the movie has no audio
inline constexpr std::int32_t Opened = 1;
inline constexpr std::int32_t Started = 2; // started, not playing yet
inline constexpr std::int32_t Playing = 3;
inline constexpr std::int32_t Paused = 4; // paused, or the application is not active
inline constexpr std::int32_t Finished = 5;
inline constexpr std::int32_t Failed = 6;
} // namespace PlayerState

struct Status {
    std::int32_t state = PlayerState::Idle;
    std::int32_t track = -1;
    std::int32_t rate = 0;
    std::int32_t channels = 0;
    double clock = 0.0; // seconds from the start time: the seek offset plus the stream's played seconds
    std::uint64_t decodedFrames = 0;
    std::uint64_t bufferBytes = 0;
    bool drained = false;
    Output::Snapshot stream;
    std::string error;
};

// True when it runs already. Throws std::system_error when the thread cannot be made.
bool StartService();
// Closes the player and joins the thread; commands still queued are answered false. Throws
// std::system_error (resource deadlock) on the movie audio thread itself.
void StopService();
bool IsRunning();

// Clears the error and opens the movie (closing any other); false with the error text on failure.
bool OpenMovieAudio(OpenRequest request, std::string& error);
bool StartPlayback();
bool SetPaused(bool paused);
bool SetApplicationActive(bool active);
// Seconds from the start time; false for a value that is not finite or is negative.
bool SeekPlayback(double seconds);
bool CloseMovieAudio();
Status QueryStatus();

} // namespace Engine::Audio::Media
