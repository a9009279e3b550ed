// The child runner's limit: a child that hangs is killed with its process group and the caller goes on.
#include "support/ChildTestRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace Karnwick::Testing {
namespace {

constexpr const char* HangMarker = "KARNWICK_CHILD_RUN_HANG";

// Hangs only in the child that the test below starts; a plain run has nothing to do here.
TEST(ChildTestRunChild, HangsWhenAsked) {
    if (std::getenv(HangMarker) == nullptr)
        GTEST_SKIP() << "runs only as the hanging child";
    // A grandchild of its own, which the kill must reach too.
    if (::fork() == 0) {
        std::this_thread::sleep_for(std::chrono::minutes(2));
        _exit(0);
    }
    std::this_thread::sleep_for(std::chrono::minutes(2));
}

TEST(ChildTestRun, AChildPastItsLimitIsKilledWithItsGroup) {
    const std::filesystem::path output =
        std::filesystem::temp_directory_path() / ("karnwick-child-hang-" + std::to_string(::getpid()) + ".txt");
    const auto start = std::chrono::steady_clock::now();
    const int code = RunTestInChild("ChildTestRunChild.HangsWhenAsked", {std::string(HangMarker) + "=1"}, output,
                                    std::chrono::milliseconds(1500));
    const auto took = std::chrono::steady_clock::now() - start;
    std::filesystem::remove(output);
    EXPECT_EQ(code, 128 + SIGKILL);
    EXPECT_LT(took, std::chrono::seconds(30));
}

} // namespace
} // namespace Karnwick::Testing
