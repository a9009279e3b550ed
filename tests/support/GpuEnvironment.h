// The Vulkan backend started once on lavapipe for the GPU suites (names with "Gpu"), which the test
// program's GPU entry runs alone: the environment is installed only when KARNWICK_GPU_TESTS is set. It
// brings SDL up on an X server (the one KARNWICK_GPU_DISPLAY names, or a private Xvfb), creates the main
// window and initialises the backend; every other test sees that as the baseline. After each test it
// reads what the validation layer logged (the file KARNWICK_GPU_VALIDATION_LOG names) and fails the test
// for any line.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace Karnwick::Testing {

class GpuEnvironment {
public:
    // Adds the environment and the validation-log check to Google Test when the variable is set.
    static void InstallIfRequested();
    // True while the shared backend is up; GPU tests skip otherwise.
    static bool Active();
    // The log lines of the backend's bring-up (adapter and cache lines).
    static const std::string& BringUpLog();
};

} // namespace Karnwick::Testing

// Skips the GPU test unless the shared backend is up.
#define KARNWICK_REQUIRE_GPU()                                                                               \
    if (!::Karnwick::Testing::GpuEnvironment::Active())                                                      \
    GTEST_SKIP() << "the GPU entry (KARNWICK_GPU_TESTS) runs this test"
