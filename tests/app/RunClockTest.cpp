// The clock of the time processes could run, which program tests count a settled picture's quiet time
// on: time a process spent waiting for a core does not pass on it; else it keeps pace with the steady clock.
#include "support/RunClock.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Karnwick::Testing::ChildGuard;
using Karnwick::Testing::RunClock;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A child that keeps one core busy, kept to the core (one of those the test may run on).
pid_t BusyChildOn(int cpu) {
    const pid_t pid = fork();
    if (pid == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0)
            _exit(1);
        for (;;)
            asm volatile("");
    }
    return pid;
}

// A child that sleeps until it is killed.
pid_t SleepingChild() {
    const pid_t pid = fork();
    if (pid == 0) {
        for (;;)
            pause();
    }
    return pid;
}

// Whether the process sleeps (its state in /proc/<pid>/stat, after the parenthesised name, is "S"), waiting
// 10 s at most: a child just started waits for a core itself on a busy machine before it gets to sleep.
bool Asleep(pid_t pid) {
    const auto end = steady_clock::now() + std::chrono::seconds(10);
    do {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t name = line.rfind(')');
        if (name != std::string::npos && line.compare(name, 3, ") S") == 0)
            return true;
        std::this_thread::sleep_for(milliseconds(1));
    } while (steady_clock::now() < end);
    return false;
}

// The first core the test may run on.
int FirstCpu() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            return cpu;
    return 0;
}

bool KernelKeepsCoreWaits() {
    return !Karnwick::Testing::ThreadCoreWaits(getpid()).empty();
}

// Two busy processes on one core each run half the time and wait for the core the other half: the
// clock of one of them moves at half the steady clock's pace, well below three quarters of it (other
// work on the core only slows it further).
TEST(RunClock, TimeWaitingForACoreDoesNotPass) {
    if (!KernelKeepsCoreWaits())
        GTEST_SKIP() << "the kernel keeps no run-queue delays";
    const int cpu = FirstCpu();
    const pid_t first = BusyChildOn(cpu);
    ASSERT_GT(first, 0);
    const ChildGuard firstGuard{first};
    const pid_t second = BusyChildOn(cpu);
    ASSERT_GT(second, 0);
    const ChildGuard secondGuard{second};
    std::this_thread::sleep_for(milliseconds(100));

    const std::map<pid_t, std::uint64_t> before = Karnwick::Testing::ThreadCoreWaits(first);
    const auto from = steady_clock::now();
    RunClock clock({first});
    std::this_thread::sleep_for(milliseconds(800));
    const auto ran = clock.Now();
    const auto wall = steady_clock::now() - from;
    EXPECT_LT(ran, wall * 3 / 4) << std::chrono::duration_cast<milliseconds>(ran).count() << " ms of "
                                 << std::chrono::duration_cast<milliseconds>(wall).count();
    const std::map<pid_t, std::uint64_t> after = Karnwick::Testing::ThreadCoreWaits(first);
    ASSERT_EQ(after.size(), 1u) << "one thread";
    ASSERT_EQ(after.begin()->first, first) << "the process's only thread has its id";
    ASSERT_EQ(before.count(first), 1u);
    EXPECT_GT(after.at(first) - before.at(first), 200'000'000u)
        << "it waited for a quarter of the time at least";
}

// Processes that never wait for a core (one that sleeps, one that has ended and was reaped) leave the
// clock at the steady clock's pace: at least the time slept between two readings, at most the time
// around them.
TEST(RunClock, WithoutWaitsForACoreItKeepsPaceWithTheSteadyClock) {
    if (!KernelKeepsCoreWaits())
        GTEST_SKIP() << "the kernel keeps no run-queue delays";
    const pid_t sleeping = SleepingChild();
    ASSERT_GT(sleeping, 0);
    const ChildGuard sleepingGuard{sleeping};
    ASSERT_TRUE(Asleep(sleeping));
    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    EXPECT_TRUE(Karnwick::Testing::ThreadCoreWaits(ended).empty()) << "an ended process has no threads";

    const struct Case {
        const char* name;
        pid_t pid;
    } cases[] = {{"sleeping", sleeping}, {"ended", ended}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto from = steady_clock::now();
        RunClock clock({c.pid});
        std::this_thread::sleep_for(milliseconds(150));
        const auto first = clock.Now();
        std::this_thread::sleep_for(milliseconds(150));
        const auto second = clock.Now();
        const auto wall = steady_clock::now() - from;
        EXPECT_GE(first, milliseconds(150));
        EXPECT_GE(second - first, milliseconds(150));
        EXPECT_LE(second, wall);
    }
}

} // namespace
