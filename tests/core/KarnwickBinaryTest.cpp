// Runs the real program in a temporary game folder.
#include "support/BigArchiveFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Returns the child's process id, or -1 when fork fails, which the callers check before they wait.
// The child moves into the folder first, so the program's relative paths resolve there.
pid_t Launch(const std::filesystem::path& folder) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl(KARNWICK_BINARY, KARNWICK_BINARY, static_cast<char*>(nullptr));
        // execl returns only on failure. _exit skips the exit handlers and buffered output copied
        // from the test process, and 127 differs from the codes 0 and 1 that the tests expect.
        _exit(127);
    }
    return pid;
}

// The exit code, or -1 when the program did not end by itself within the time.
int WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        // With WNOHANG the call returns 0 while the child runs. Once it returns the id, the child
        // is reaped and must not be signalled or waited for again.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        // Death by a signal gives 128 plus its number, SIGKILL (9) for example 137, so it can't be
        // mistaken for the -1 of a timeout.
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

TEST(KarnwickBinary, StartsRunsAndStopsCleanlyOnSigint) {
    Karnwick::Testing::TempFolder folder(false);
    folder.Write("tovrin.bf", Karnwick::Testing::MinimalBigHeader(38));
    const pid_t pid = Launch(folder.Path());
    ASSERT_GT(pid, 0);
    // Here the timeout is the wanted result. The child has not been reaped, so its id is still
    // valid for the signal below.
    EXPECT_EQ(WaitForExit(pid, std::chrono::milliseconds(1500)), -1) << "it keeps running frames until told";
    ASSERT_EQ(kill(pid, SIGINT), 0);
    int code = WaitForExit(pid, std::chrono::seconds(20));
    // Killing and reaping keeps the child from outliving the test. The code stays -1, so the check
    // below still fails.
    if (code == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    EXPECT_EQ(code, 0);
    const std::string log = Karnwick::Testing::ReadLog(folder.Path());
    // Searching backwards from position 0 can match only at the start, so the result 0 means the
    // log begins with this line.
    EXPECT_EQ(log.rfind("[info] Game: Vorthane\n", 0), 0u) << log;
    EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
}

TEST(KarnwickBinary, AnEmptyFolderEndsWithExitCode1) {
    Karnwick::Testing::TempFolder folder(false);
    const pid_t pid = Launch(folder.Path());
    ASSERT_GT(pid, 0);
    const int code = WaitForExit(pid, std::chrono::seconds(20));
    if (code == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    EXPECT_EQ(code, 1);
    const std::string log = Karnwick::Testing::ReadLog(folder.Path());
    EXPECT_EQ(log.rfind("[error] Engine initialization failed: Cannot detect the game: expected vur3.bf or a "
                        "readable tovrin.bf in ",
                        0),
              0u)
        << log;
}

} // namespace
