// Movie requests: the one request record that scripts, menus and the event pump fill and the movie
// driver plays, the names built from a movie kind and number, the intro list and the savepoints that are
// replayed as cinematics. Main thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace Engine::Movies {

struct MovieRequest {
    char name[64] = {};           // NUL-terminated; longer names are cut to 63 bytes
    const char* folder = nullptr; // put in front of the name by the driver
    bool folderChosen = false;
    bool skippable = false;
    bool loop = false;
    bool screenNodeAfter = false;
    bool galleryNext = false;
    bool galleryMode = false;
    bool holdLastFrame = false;
    bool jumpToEnd = false;
    std::int32_t highestFrame = 0;
    bool pending = false;
    bool active = false;
    bool stopRequested = false;
    double holdProgress = 0.0;
    double promptTimer = 0.0;
    double promptAlpha = 0.0;
    bool releaseSkip = false;
    std::int32_t language = -1;
    // Set when the program started on a start-up map or switched campaigns: intros are refused.
    bool suppressIntroMovies = false;
    // Set while the map screen or a gallery page owns the game sounds: movies neither suspend nor
    // resume them.
    bool keepGameSounds = false;
};

MovieRequest& Request();

bool IsIntroMovie(std::string_view name);
// The current movie ends by holding a cancel input rather than by a press.
bool UsesHoldToSkip();
// Always 1; the language ordinal (negative: the current text language's) is kept with the request.
int RequestMovie(std::string_view name, bool skippable, bool loop, bool screenNodeAfter, std::int32_t language);
// While the audio session reports a bank set still loading, rebinds the banks and asks again; after
// `limit` it logs a warning and gives up (a bank set whose stream reader died would never finish).
// True when no bank set was left loading.
bool WaitForBankSets(std::chrono::milliseconds limit);
inline constexpr std::chrono::milliseconds BankSetWaitLimit{5000};
// 0 (nothing requested) for a kind the current game does not have.
int RequestMovieById(std::int32_t kind, std::int32_t number, bool skippable, bool loop);
// 0 or 1 for the two savepoints replayed as cinematics 4 and 5 in the current game and campaign.
std::optional<std::uint64_t> SavepointMovieSlot(std::int32_t savepoint);

// A bank set still loading holds a request back at most this long.
inline constexpr double BankSetWaitSeconds = 5.0;

} // namespace Engine::Movies
