// The movie driver: plays the requested movie from the first source that opens (a folder override, a
// replacement picture or MP4, or the named file), presents one picture per due frame through the
// renderer's UI-only frame with its overlay, and ends the movie at its end, by a skip, by a held cancel
// input or by StopMovie. Game time is frozen and the game sounds are suspended while it plays. Main
// thread only.
#pragma once

#include "movies/MovieFrame.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace Engine::Render {
struct UIFrame;
}

namespace Engine::Movies {

struct MoviePlayback {
    std::int32_t holdFrame = -1;
    float holdSeconds = -1.0f;
    MovieFrame presentation;
    std::uint32_t movieWidth = 0;
    std::uint32_t movieHeight = 0;
    std::uint32_t frameCount = 0;
    std::uint32_t rateNum = 30;
    std::uint32_t rateDen = 1;
    float pixelAspect = 1.0f;
    bool still = false;
    std::int32_t nextFrame = 1;
    std::int32_t shownFrame = 0;
    double dueTime = 0.0;
    double frameDuration = 1.0 / 30.0;
    bool open = false;
    bool holdAtEnd = false;
    float startClock = 0.0f;
    bool blankPresentDone = false;
};

MoviePlayback& Playback();

void Update(double seconds);
void StopMovie();
bool AdvanceFrame();
void PresentFrame();
void DrawOverlay(Render::UIFrame& frame);
// The in-game menu holds the movie, except while the map screen shows (or the application is inactive).
bool IsPaused();
void UpdateSkipPromptVisibility(double seconds, bool anyInputActive);
// rateNum / rateDen, -1 while nothing is open.
double FrameRate();
// nextFrame / FrameRate.
double PlaybackSeconds();
void SetHoldAtEnd(std::int32_t value);

// The folders searched for a movie, in order: the voice pack's and the text language's "Video" (when
// they exist) and the working folder's "Video".
std::vector<std::filesystem::path> MovieSearchFolders();
// Every file tried for a relative movie path, in order: a search folder and the name below it.
struct MovieCandidate {
    std::filesystem::path folder;
    std::filesystem::path name;
};
std::vector<MovieCandidate> MovieCandidates(const std::vector<std::filesystem::path>& folders,
                                            const std::filesystem::path& relative);
// The sound event played when a looping movie is skipped.
inline constexpr std::uint32_t LoopSkipSound = 0xE0005;

} // namespace Engine::Movies
