// Runs one test of this test binary again in a child process, for what can only be seen once per process
// or at its end (a driver read once, handlers that run at exit).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace Karnwick::Testing {

// Runs the test (its full name) in a child with the "NAME=value" entries added to its environment, its
// output going to the file; the child's exit code (128 + the signal when a signal ended it). The child
// leads a process group of its own; a child still running after the limit is killed with everything it
// started (exit code 128 + SIGKILL), so a hung child cannot hold the suite.
int RunTestInChild(const std::string& test, const std::vector<std::string>& environment,
                   const std::filesystem::path& output,
                   std::chrono::milliseconds limit = std::chrono::minutes(4));

} // namespace Karnwick::Testing
