// The program tests start the program as a terminal would, whatever signal actions the test binary
// inherited: a binary started in the background by a shell ignores SIGINT and SIGQUIT, and a program that
// inherited that would never see the SIGINT the tests end it with.
#include "support/ProgramRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

// The mask of ignored signals from a status file's "SigIgn:" line, in hexadecimal; ~0 when none.
unsigned long long IgnoredMask(const std::string& status) {
    const std::size_t at = status.find("SigIgn:");
    return at == std::string::npos ? ~0ull : std::stoull(status.substr(at + 7), nullptr, 16);
}

TEST(LaunchProgram, TheProgramTakesSigintAndSigquitWithTheirDefaultActions) {
    Karnwick::Testing::TempFolder folder(false);
    // The "program": a script whose grep, with the dispositions it inherited across both execs, copies its
    // own status.
    const std::filesystem::path script =
        folder.Write("program", "#!/bin/sh\ngrep SigIgn /proc/self/status > status.txt\n");
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction interrupt {
    }, quit{};
    ASSERT_EQ(sigaction(SIGINT, &ignore, &interrupt), 0);
    ASSERT_EQ(sigaction(SIGQUIT, &ignore, &quit), 0);
    const pid_t pid = Karnwick::Testing::LaunchProgram(script.c_str(), folder.Path());
    const int code = pid > 0 ? Karnwick::Testing::WaitOrKill(pid, Karnwick::Testing::StuckProgramWait()) : -1;
    sigaction(SIGINT, &interrupt, nullptr);
    sigaction(SIGQUIT, &quit, nullptr);

    ASSERT_EQ(code, 0);
    const std::string status = Karnwick::Testing::FileTextWithoutReturns(folder / "status.txt");
    const unsigned long long ignored = IgnoredMask(status);
    ASSERT_NE(ignored, ~0ull) << status;
    EXPECT_EQ(ignored >> (SIGINT - 1) & 1u, 0u) << status;
    EXPECT_EQ(ignored >> (SIGQUIT - 1) & 1u, 0u) << status;
}

} // namespace
