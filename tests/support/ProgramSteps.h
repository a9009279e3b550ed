// Steps of a program test that walks the pages as a player does: keys pressed in turn, then the next page
// read from the X server once it has settled (see ProgramWindow::SettledShown).
//
//   std::optional<TestImage> page = NextShownPage(window, " [Vulkan]", *before, {"Down", "Return"}, look);
#pragma once

#include "support/ProgramRun.h"
#include "support/TestImage.h"

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

namespace Karnwick::Testing {

// How a test tells pages apart in the pictures the X server shows.
struct PageLook {
    // Two pages differ in more of the pixels than this.
    double otherPage = 0.0;
    // The pictures of one page differ in fewer (a fade changes every lit pixel, a focused entry's pulse
    // only its own).
    double stillPage = 0.0;
};

// The race folder's pages draw their texts as rows of blocks on black, a small share of the window.
inline constexpr PageLook RaceFolderPages{0.004, 0.012};

// What the page a step names shows, where a busy program may show other pages on the way that differ
// from the page before as well (a "Connecting..." popup before a lobby, a room list still searching):
// the step waits for a settled picture that shows it. Empty: any other page will do.
using PageShows = std::function<bool(const TestImage&)>;

// Presses the keys in turn, then waits for a settled picture of another page than `before` that shows
// what `shows` looks for (StuckProgramWait at most); that picture, kept under the name when one is given.
// None when a key could not be sent, the program ended or no such page settled.
std::optional<TestImage> NextShownPage(ProgramWindow& window, const std::string& suffix,
                                       const TestImage& before, std::initializer_list<const char*> keys,
                                       const PageLook& look, const std::string& name = {},
                                       const PageShows& shows = {});
// Waits until the picture the X server shows differs from `before`, shows what `shows` looks for and has
// settled (StuckProgramWait at most); that picture, kept under the name when one is given.
std::optional<TestImage> ShownChange(ProgramWindow& window, const std::string& suffix,
                                     const TestImage& before, const PageLook& look,
                                     const std::string& name = {}, const PageShows& shows = {});

// Looks at the picture the X server shows every 100 ms until one meets the condition (StuckProgramWait at
// most); that picture, kept under the name when one is given. None when the program ended or no picture
// met it in time.
std::optional<TestImage> ShownWhen(ProgramWindow& window, const std::string& suffix,
                                   const std::function<bool(const TestImage&)>& condition,
                                   const std::string& name = {});

// In the race folder: a new profile with the name, then the main menu's Extra Features and its
// multiplayer root; the root's settled picture (none when a step failed).
std::optional<TestImage> OpenMultiplayerRoot(ProgramWindow& window, const std::string& suffix,
                                             const std::string& profile, const std::string& name = {});

} // namespace Karnwick::Testing
