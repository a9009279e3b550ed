// Runs one test of this test binary again in a child process, for what can only be seen once per process
// or at its end (a driver read once, handlers that run at exit).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Karnwick::Testing {

// Runs the test (its full name) in a child with the "NAME=value" entries added to its environment, its
// output going to the file; the child's exit code (128 + the signal when a signal ended it).
int RunTestInChild(const std::string& test, const std::vector<std::string>& environment,
                   const std::filesystem::path& output);

} // namespace Karnwick::Testing
