#include "support/ChildTestRun.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace Karnwick::Testing {

int RunTestInChild(const std::string& test, const std::vector<std::string>& environment,
                   const std::filesystem::path& output, std::chrono::milliseconds limit) {
    const pid_t pid = fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        const int file = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0 || ::dup2(file, 1) < 0 || ::dup2(file, 2) < 0)
            _exit(126);
        // The child runs the one test whatever shard of the suite its parent runs.
        ::unsetenv("GTEST_TOTAL_SHARDS");
        ::unsetenv("GTEST_SHARD_INDEX");
        for (const std::string& entry : environment)
            ::putenv(const_cast<char*>(entry.c_str()));
        const std::string filter = "--gtest_filter=" + test;
        execl("/proc/self/exe", "karnwick_tests", filter.c_str(), "--gtest_brief=1",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0)
        return 127;
    // Both sides set the group, so that a kill at once after the fork reaches the whole group.
    ::setpgid(pid, pid);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            break;
        if (ended < 0 && errno != EINTR)
            return 127;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return 128 + SIGKILL;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace Karnwick::Testing
