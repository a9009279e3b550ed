/*
 * Measures elapsed time with the waits for a processor core taken out. Construction records a
 * baseline of every thread's accumulated delay, and each reading compares fresh delays with the
 * previous ones, subtracts the longest increase from the elapsed steady time and stores the new
 * values as the next baseline.
 */
#include "support/RunClock.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace Karnwick::Testing {

std::map<pid_t, std::uint64_t> ThreadCoreWaits(pid_t pid) {
    std::map<pid_t, std::uint64_t> waits;
    std::error_code error;
    // The error code keeps a process that has already ended from throwing when the directory is
    // opened; the loop then has no entries.
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        // "<time on a core> <time waiting for one> <time slices>", the times in nanoseconds.
        std::ifstream schedstat(task.path() / "schedstat");
        std::uint64_t ran = 0, waited = 0;
        // A thread whose figures cannot be read is left out rather than reported as zero.
        if (schedstat >> ran >> waited)
            waits[static_cast<pid_t>(std::stol(task.path().filename().string()))] = waited;
    }
    return waits;
}

RunClock::RunClock(std::vector<pid_t> processes)
    : processes_(std::move(processes)), read_(std::chrono::steady_clock::now()) {
    for (const pid_t pid : processes_)
        for (const auto& [thread, waited] : ThreadCoreWaits(pid))
            waited_[{pid, thread}] = waited;
}

std::chrono::steady_clock::duration RunClock::Now() {
    const auto read = std::chrono::steady_clock::now();
    std::uint64_t longest = 0;
    std::map<std::pair<pid_t, pid_t>, std::uint64_t> waited;
    for (const pid_t pid : processes_)
        for (const auto& [thread, delay] : ThreadCoreWaits(pid)) {
            // A thread started since the previous reading waited all its delay since then.
            const auto before = waited_.find({pid, thread});
            // Capping at the current delay keeps the unsigned subtraction from wrapping if a
            // counter is lower than before, as with a reused thread id.
            const std::uint64_t since = before == waited_.end() ? 0 : std::min(before->second, delay);
            // The maximum is used, not the sum, because threads can wait at the same time.
            longest = std::max(longest, delay - since);
            waited[{pid, thread}] = delay;
        }
    // Replacing the whole map also forgets threads that have ended.
    waited_ = std::move(waited);
    const auto elapsed = read - read_;
    read_ = read;
    const auto stalled =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(longest));
    // With 500 ms elapsed and a longest wait of 300 ms the clock advances 200 ms. The delays are
    // read after the time, so they can exceed the elapsed span; the floor of zero keeps the clock
    // from going back.
    now_ += std::max(elapsed - stalled, std::chrono::steady_clock::duration::zero());
    return now_;
}

} // namespace Karnwick::Testing
