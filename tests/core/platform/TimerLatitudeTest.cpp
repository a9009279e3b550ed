#include "core/platform/TimerLatitude.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Engine::Platform;
using namespace std::chrono_literals;

namespace {

// The latitude belongs to the thread that sets it; this one's, and every other thread's, stay as they were.
TEST(TimerLatitudeThreaded, ALatitudeIsTheSettingThreadsAlone) {
    const std::chrono::nanoseconds before = TimerLatitude();
    std::chrono::nanoseconds set{};
    std::chrono::nanoseconds cleared{};
    std::chrono::nanoseconds sibling{};
    std::thread first([&] {
        SetTimerLatitude(2500us);
        set = TimerLatitude();
        std::thread second([&] { sibling = TimerLatitude(); });
        second.join();
        SetTimerLatitude(0ns);
        cleared = TimerLatitude();
    });
    first.join();
#if defined(__linux__)
    EXPECT_EQ(set, 2500us);
    // A new thread starts with its creator's latitude.
    EXPECT_EQ(sibling, 2500us);
    // No latitude at all is one nanosecond: zero would hand the thread the process's default back.
    EXPECT_EQ(cleared, 1ns);
#endif
    EXPECT_EQ(TimerLatitude(), before);
}

} // namespace
