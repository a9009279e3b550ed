// The real program run by tests in a game folder: started with fork and exec (SDL's dummy drivers and
// OpenAL's null driver unless the test's environment says otherwise), waited for within bounds, ended,
// and its window on an X server driven as a person would: keys, typed text and F12 pictures.
//
//   ProgramWindow window(KARNWICK_BINARY, folder.Path());    // a private Xvfb, the program on it
//   ASSERT_TRUE(window.Started());
//   std::filesystem::path picture = window.Capture(" [Vulkan]");  // F12, the new JPEG
//   window.Type(" [Vulkan]", "Demo");  window.Press(" [Vulkan]", "Return");
//   EXPECT_EQ(window.Interrupt(), 0);                          // SIGINT, the exit code
#pragma once

#include "support/TestImage.h"
#include "support/XvfbServer.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Karnwick::Testing {

// How much longer the sanitized builds take to reach the same point of a run (AddressSanitizer slows
// both the program and the CPU's Vulkan driver it loads): 4 in a sanitized test program, else 1. Told at
// run time by the sanitizer's runtime in the process (the test support itself is built without them).
int ProgramSlowFactor();
// Program tests that walk through pages or movies take minutes in the sanitized builds, where the
// in-process page, movie and start-up tests cover the same code: they run in the optimised build only,
// and skip with this reason. The program's own start, frame and teardown stay under the sanitizers
// (KarnwickBinary).
inline constexpr const char* PageWalkSkipReason =
    "a walk through the program's pages or movies: run by the optimised build's program tests";
// How long start-up may take to show the window or install its handlers: a bound for a machine busy
// with other builds, never waited out when the program comes up.
inline constexpr auto ProgramTitleWait = std::chrono::seconds(90);
// The bound of a wait for what a healthy program gets to (a picture, a page, its exit once told or once
// start-up failed): ProgramTitleWait times the slow factor, which only a stuck program reaches on a machine
// busy with other builds. The waits return as soon as what they wait for holds.
std::chrono::milliseconds StuckProgramWait();

// Runs the program in the folder; the environment entries ("NAME=value") are set on top of the usual
// ones. Without a choice of OpenAL drivers, it takes the null one (the machine's own cannot open a device).
// SIGINT and SIGQUIT have their default actions in the program, whatever the test binary inherited.
pid_t LaunchProgram(const char* binary, const std::filesystem::path& folder,
                    const std::vector<std::string>& environment = {});
// The exit code, or -1 when the program did not end by itself within the time.
int WaitForExit(pid_t pid, std::chrono::milliseconds limit);
// The exit code as WaitForExit gives it, or -1 when the program did not end within `running` of its
// RunClock: on a busy machine the time it waited for a core is added (StuckProgramWait at most).
int WaitForExitWhileRunning(pid_t pid, std::chrono::milliseconds running);
// The exit code as WaitForExit gives it; a program still running at the limit is killed and reaped.
int WaitOrKill(pid_t pid, std::chrono::milliseconds limit);
// Whether the process has a handler of its own for SIGINT (the kernel's mask of caught signals).
bool CatchesSigint(pid_t pid);
// SIGINT reaches the program's own handler only once start-up has installed it: the exit code when the
// program ended before (ProgramTitleWait at most), else -1.
int WaitForStartUp(pid_t pid);
// Polls the condition every 100 ms until it holds, the program ends or the limit passes; whether it held.
bool WaitWhileRunning(pid_t pid, std::chrono::milliseconds limit, const std::function<bool()>& condition);
// The newest JPEG of the folder's "screenshots" and how many there are.
std::filesystem::path NewestShot(const std::filesystem::path& folder, std::size_t& count);

// A text file as the program wrote it, without carriage returns (empty when missing).
std::string FileTextWithoutReturns(const std::filesystem::path& file);
// Empty when the log opened exactly two movies, the first ending in `first`, then one ending in `second`;
// else what differs.
std::string TwoMoviesOpened(const std::string& log, const std::string& first, const std::string& second);

// A screenshot decoded into 0xAARRGGBB pixels (kept as a PNG by its Write); none when it does not decode.
std::optional<TestImage> ReadShot(const std::filesystem::path& file);
// The share of pixels (0..1) of which a channel differs by more than 32 between two pictures of one size
// (beyond JPEG noise); 1 for sizes that differ.
double ChangedShare(const TestImage& a, const TestImage& b);
// Whether a picture holds more than one colour, beyond JPEG noise (a channel spread above 48).
bool ShowsSomething(const TestImage& picture);

// However the test ends, the program does not outlive it.
struct ChildGuard {
    pid_t pid;
    ~ChildGuard();
};

// The program on a private Xvfb (SDL's X11 driver, no leak check: the X11 and Vulkan drivers keep
// allocations to the end), started in the folder at construction and killed at the end if still running.
class ProgramWindow {
public:
    ProgramWindow(const char* binary, const std::filesystem::path& folder);
    ~ProgramWindow();
    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;

    // Whether Xvfb is there to run it on.
    static bool Available() { return XvfbServer::Available(); }
    // Whether the program came up and installed its handlers (waits for it).
    bool Started();
    pid_t Pid() const { return pid_; }
    bool Running() const;
    // Presses a key (an X key name) in the window whose title holds the suffix, waiting for the window
    // while the program runs (ProgramTitleWait at most); whether it was sent.
    bool Press(const std::string& suffix, const std::string& key);
    // Clicks the left mouse button where the pointer is (as keys move it), waiting for the window.
    bool Click(const std::string& suffix);
    // Presses the key `times` times.
    bool PressTimes(const std::string& suffix, const std::string& key, int times);
    // Types the text's letters, digits and blanks one key at a time (capitals with Shift).
    bool Type(const std::string& suffix, const std::string& text);
    // F12, then the new screenshot once written whole (empty when none came). A press that brought no
    // picture within 5 s (times the slow factor) of the program's RunClock is sent again.
    std::filesystem::path Capture(const std::string& suffix);
    // F12 until the pictures have agreed for longer than a page's fades last (a page fading in or out
    // changes more; a focused entry's pulse and a caret fewer than SamePage of the pixels), half of that
    // time on the RunClock of the program and its X server too (a program that waits for a core changes
    // nothing), and the last shows more than one colour (StuckProgramWait at most, a program still starting
    // included): that picture, kept as test-images/<name>.png when named; none when the program draws no
    // settled picture. Pages take input only once they are idle, so tests wait for this before pressing keys.
    std::optional<TestImage> Settled(const std::string& suffix, const std::string& name = {});
    static constexpr double SamePage = 0.04;
    // Settled again and again until the settled picture differs from `like` in fewer than SamePage of its
    // pixels or `within` has passed (a page change a busy program starts late leaves the old page settled
    // a while): the last settled picture, kept as test-images/<name>.png when named; none when none came.
    std::optional<TestImage> SettledLike(const std::string& suffix, const TestImage& like,
                                         std::chrono::steady_clock::duration within,
                                         const std::string& name = {});
    // The window's pixels as the X server shows them, read without F12 (the multiplayer pages from the
    // host page on ignore the screenshot key); none when the window cannot be read.
    std::optional<TestImage> Shown(const std::string& suffix);
    // Settled, from the pixels the X server shows (a look every 50 ms), each compared with the first
    // picture of the agreeing run, which fewer than `still` of the pixels may differ from (pages that
    // light only a small share of the window need less than SamePage).
    std::optional<TestImage> SettledShown(const std::string& suffix, double still,
                                          const std::string& name = {});
    // SIGINT, then the exit code (-1 when it did not end within StuckProgramWait; it is killed then).
    int Interrupt();
    // The program's log.
    std::string Log() const;

private:
    // The program and its X server, whose time waiting for a core does not count in quiet times.
    std::vector<pid_t> Processes() const;
    std::optional<TestImage> SettledFrom(const std::function<std::optional<TestImage>()>& look,
                                         const std::string& name, double still, bool sinceFirst);

    std::filesystem::path folder_;
    std::unique_ptr<XvfbServer> xvfb_;
    pid_t pid_ = -1;
    std::size_t shots_ = 0;
};

} // namespace Karnwick::Testing
