#include "support/ProgramRun.h"

#include "support/JpegFiles.h"
#include "support/RunClock.h"
#include "support/TempFolder.h"
#include "support/X11KeyPress.h"
#include "support/X11WindowPixels.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Present only in a process linked with a sanitizer's runtime.
extern "C" void __asan_init() __attribute__((weak));
extern "C" void __tsan_init() __attribute__((weak));

namespace Karnwick::Testing {

int ProgramSlowFactor() {
    return &__asan_init != nullptr || &__tsan_init != nullptr ? 4 : 1;
}

std::chrono::milliseconds StuckProgramWait() {
    return ProgramTitleWait * ProgramSlowFactor();
}

pid_t LaunchProgram(const char* binary, const std::filesystem::path& folder,
                    const std::vector<std::string>& environment) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        // SIGINT and SIGQUIT as a terminal gives them: a test binary started in the background by a shell
        // ignores them, the program would inherit that, and SDL installs its SIGINT handler only where
        // the default action is in place (the program would never see the tests' SIGINT).
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ALSOFT_DRIVERS", "null", 0);
        for (const std::string& entry : environment)
            putenv(const_cast<char*>(entry.c_str()));
        execl(binary, binary, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

int WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (limit.count() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    return -1;
}

int WaitOrKill(pid_t pid, std::chrono::milliseconds limit) {
    const int code = WaitForExit(pid, limit);
    if (code == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return code;
}

int WaitForExitWhileRunning(pid_t pid, std::chrono::milliseconds running) {
    RunClock clock({pid});
    const auto end = std::chrono::steady_clock::now() + StuckProgramWait();
    int code = -1;
    do
        code = WaitForExit(pid, std::chrono::milliseconds(10));
    while (code == -1 && clock.Now() < running && std::chrono::steady_clock::now() < end);
    return code;
}

bool CatchesSigint(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1) & 1u) != 0;
    return false;
}

int WaitForStartUp(pid_t pid) {
    const auto startBy = std::chrono::steady_clock::now() + ProgramTitleWait;
    int early = -1;
    while (early == -1 && std::chrono::steady_clock::now() < startBy && !CatchesSigint(pid))
        early = WaitForExit(pid, std::chrono::milliseconds(20));
    return early;
}

bool WaitWhileRunning(pid_t pid, std::chrono::milliseconds limit, const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end || WaitForExit(pid, std::chrono::milliseconds(100)) != -1)
            return condition();
    }
    return true;
}

std::filesystem::path NewestShot(const std::filesystem::path& folder, std::size_t& count) {
    count = 0;
    std::filesystem::path newest;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "screenshots", error))
        if (entry.path().extension() == ".jpg") {
            ++count;
            if (newest.empty() || entry.path().filename() > newest.filename())
                newest = entry.path();
        }
    return newest;
}

std::string FileTextWithoutReturns(const std::filesystem::path& file) {
    std::string text = ReadFileBytes(file);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

std::string TwoMoviesOpened(const std::string& log, const std::string& first, const std::string& second) {
    const std::string opened = "[info] movie: opened '";
    const std::size_t one = log.find(opened);
    const std::size_t two = one == std::string::npos ? one : log.find(opened, one + 1);
    if (two == std::string::npos)
        return "fewer than two movies opened";
    if (log.substr(one, two - one).find(first + "' (") == std::string::npos)
        return "the first movie is not " + first;
    const std::size_t end = log.find('\n', two);
    if (log.substr(two, end - two).find(second + "' (") == std::string::npos)
        return "the second movie is not " + second;
    if (log.find("movie: opened", end) != std::string::npos)
        return "more than two movies opened";
    return {};
}

std::optional<TestImage> ReadShot(const std::filesystem::path& file) {
    DecodedImage image;
    if (file.empty() || !DecodeImageFile(file, image))
        return std::nullopt;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(image.width) * image.height);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | std::uint32_t{image.rgb[3 * i]} << 16 |
                    std::uint32_t{image.rgb[3 * i + 1]} << 8 | image.rgb[3 * i + 2];
    return TestImage(image.width, image.height, std::move(pixels));
}

double ChangedShare(const TestImage& a, const TestImage& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Pixels().empty())
        return 1.0;
    std::size_t changed = 0;
    for (std::size_t i = 0; i < a.Pixels().size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(static_cast<int>((a.Pixels()[i] >> shift) & 0xFF) -
                         static_cast<int>((b.Pixels()[i] >> shift) & 0xFF)) > 32) {
                ++changed;
                break;
            }
    return static_cast<double>(changed) / static_cast<double>(a.Pixels().size());
}

bool ShowsSomething(const TestImage& picture) {
    for (int shift = 0; shift < 24; shift += 8) {
        int low = 255, high = 0;
        for (const std::uint32_t pixel : picture.Pixels()) {
            const int value = static_cast<int>((pixel >> shift) & 0xFF);
            low = std::min(low, value);
            high = std::max(high, value);
        }
        if (high - low > 48)
            return true;
    }
    return false;
}

ChildGuard::~ChildGuard() {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

ProgramWindow::ProgramWindow(const char* binary, const std::filesystem::path& folder) : folder_(folder) {
    if (!XvfbServer::Available())
        return;
    xvfb_ = std::make_unique<XvfbServer>("800x600x24");
    if (!xvfb_->Running())
        return;
    pid_ =
        LaunchProgram(binary, folder,
                      {"SDL_VIDEODRIVER=x11", "DISPLAY=" + xvfb_->Display(), "LSAN_OPTIONS=detect_leaks=0"});
    std::size_t count = 0;
    NewestShot(folder_, count);
    shots_ = count;
}

ProgramWindow::~ProgramWindow() {
    const ChildGuard guard{pid_};
}

bool ProgramWindow::Started() {
    return pid_ > 0 && WaitForStartUp(pid_) == -1;
}

bool ProgramWindow::Running() const {
    return pid_ > 0 && WaitForExit(pid_, std::chrono::milliseconds(0)) == -1;
}

bool ProgramWindow::Press(const std::string& suffix, const std::string& key) {
    if (!xvfb_ || pid_ <= 0)
        return false;
    return WaitWhileRunning(pid_, ProgramTitleWait,
                            [&] { return PressKeyInWindow(xvfb_->Display(), suffix, key); });
}

bool ProgramWindow::Click(const std::string& suffix) {
    if (!xvfb_ || pid_ <= 0)
        return false;
    return WaitWhileRunning(pid_, ProgramTitleWait, [&] { return ClickInWindow(xvfb_->Display(), suffix); });
}

bool ProgramWindow::PressTimes(const std::string& suffix, const std::string& key, int times) {
    for (int i = 0; i < times; ++i)
        if (!Press(suffix, key))
            return false;
    return true;
}

bool ProgramWindow::Type(const std::string& suffix, const std::string& text) {
    for (const char c : text) {
        const bool capital = c >= 'A' && c <= 'Z';
        const std::string key =
            c == ' ' ? "space" : std::string(1, capital ? static_cast<char>(c - 'A' + 'a') : c);
        if (!xvfb_ || !WaitWhileRunning(pid_, ProgramTitleWait, [&] {
                return PressKeyInWindow(xvfb_->Display(), suffix, key, capital);
            }))
            return false;
    }
    return true;
}

std::filesystem::path ProgramWindow::Capture(const std::string& suffix) {
    // A press that reaches a slow program right behind the previous release of the same key reads as the
    // key's auto-repeat, which takes no picture: a press without a picture is pressed again (its release
    // ends the held state) once the program has run a while without writing one. Time in which it waited
    // for a core does not count, so that a press a busy machine's program has not got to yet is not sent
    // again (two pictures would come).
    const auto pressAgain = std::chrono::seconds(5 * ProgramSlowFactor());
    for (int press = 0; press < 3; ++press) {
        if (!Press(suffix, "F12"))
            return {};
        RunClock clock(Processes());
        std::filesystem::path newest;
        bool written = false;
        WaitWhileRunning(pid_, StuckProgramWait(), [&] {
            std::size_t count = 0;
            newest = NewestShot(folder_, count);
            // The file is there before the program has finished writing it.
            written = count > shots_ && ReadShot(newest).has_value();
            return written || clock.Now() >= pressAgain;
        });
        if (written) {
            std::size_t count = 0;
            NewestShot(folder_, count);
            shots_ = count;
            return newest;
        }
    }
    return {};
}

std::optional<TestImage> ProgramWindow::Settled(const std::string& suffix, const std::string& name) {
    return SettledFrom([&] { return ReadShot(Capture(suffix)); }, name, SamePage, false);
}

std::optional<TestImage> ProgramWindow::SettledLike(const std::string& suffix, const TestImage& like,
                                                    std::chrono::steady_clock::duration within,
                                                    const std::string& name) {
    const auto end = std::chrono::steady_clock::now() + within;
    std::optional<TestImage> shot = Settled(suffix);
    while (shot && ChangedShare(like, *shot) >= SamePage && std::chrono::steady_clock::now() < end)
        shot = Settled(suffix);
    if (shot && !name.empty())
        shot->Write(name);
    return shot;
}

std::optional<TestImage> ProgramWindow::Shown(const std::string& suffix) {
    std::string error;
    return xvfb_ ? ReadTitledX11Window(xvfb_->Display(), suffix, error) : std::nullopt;
}

std::optional<TestImage> ProgramWindow::SettledShown(const std::string& suffix, double still,
                                                     const std::string& name) {
    return SettledFrom(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return Shown(suffix);
        },
        name, still, true);
}

std::optional<TestImage> ProgramWindow::SettledFrom(const std::function<std::optional<TestImage>()>& look,
                                                    const std::string& name, double still, bool sinceFirst) {
    // A page change fades out and in over a second; the end of a fade changes little between two
    // pictures, so the pictures must agree for longer than a fade lasts.
    const auto quiet = std::chrono::milliseconds(600 * ProgramSlowFactor());
    // Pictures taken quickly one after another differ little during a slow fade: with sinceFirst, each is
    // compared with the first of the agreeing run.
    // A program that waits for a core draws nothing new: the pictures agree then without the page
    // having settled, so the program and its X server must also have been able to run for half the quiet
    // time of it (two programs on two cores keep each other waiting about half the time: a quiet machine
    // settles as fast as on the steady clock alone).
    std::optional<TestImage> previous;
    RunClock clock(Processes());
    auto changedAt = std::chrono::steady_clock::now();
    auto ranAt = clock.Now();
    const auto end = changedAt + StuckProgramWait();
    while (std::chrono::steady_clock::now() < end) {
        // A program still starting on a busy machine may take F12 or show its window only later: a look
        // without a picture is tried again while it runs.
        std::optional<TestImage> shot = look();
        if (!shot) {
            if (!Running())
                return std::nullopt;
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        const auto ran = clock.Now();
        const bool changed = !previous || ChangedShare(*previous, *shot) >= still;
        if (changed) {
            changedAt = now;
            ranAt = ran;
        } else if (now - changedAt >= quiet && ran - ranAt >= quiet / 2 && ShowsSomething(*shot)) {
            if (!name.empty())
                shot->Write(name);
            return shot;
        }
        if (changed || !sinceFirst)
            previous = std::move(shot);
    }
    return std::nullopt;
}

std::vector<pid_t> ProgramWindow::Processes() const {
    std::vector<pid_t> processes{pid_};
    if (xvfb_ && xvfb_->Pid() > 0)
        processes.push_back(xvfb_->Pid());
    return processes;
}

int ProgramWindow::Interrupt() {
    if (pid_ <= 0 || kill(pid_, SIGINT) != 0)
        return -1;
    const int code = WaitOrKill(pid_, StuckProgramWait());
    pid_ = -1;
    return code;
}

std::string ProgramWindow::Log() const {
    return ReadLog(folder_);
}

} // namespace Karnwick::Testing
