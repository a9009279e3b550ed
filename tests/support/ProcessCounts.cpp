/*
 * Counts what the process holds by listing its folders under /proc/self, so it depends on Linux.
 * The counts that wait for a target poll until it is met or a deadline passes, and return the last
 * reading either way, so the caller still has to compare it.
 */
#include "support/ProcessCounts.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

namespace Karnwick::Testing {
namespace {

std::size_t EntryCount(const char* folder) {
    std::size_t count = 0;
    std::error_code error;
    // The error-code forms do not throw on a failed listing; a failure ends the loop, and a folder
    // that cannot be opened counts as 0.
    for (auto entry = std::filesystem::directory_iterator(folder, error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error))
        ++count;
    return count;
}

} // namespace

std::size_t OpenDescriptorCount() {
    // The listing's own descriptor is open while the folder is read.
    return EntryCount("/proc/self/fd") - 1;
}

std::size_t DescriptorCountOnceAt(std::size_t expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::size_t count = OpenDescriptorCount();
    while (count != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        count = OpenDescriptorCount();
    }
    return count;
}

std::size_t ListedThreadCount() {
    return EntryCount("/proc/self/task");
}

std::size_t ThreadCount(std::size_t atMost) {
    std::thread([] {}).join();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::size_t count = ListedThreadCount();
    // The calling thread is itself listed, so the default target of 0 is not reached and the call
    // waits the full two seconds.
    while (count > atMost && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = ListedThreadCount();
    }
    return count;
}

std::size_t SettledThreadCount() {
    std::thread([] {}).join();
    std::size_t fewest = ListedThreadCount();
    for (int read = 0; read < 20; ++read) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // A thread that is still ending can only raise a reading, so the lowest of the 21 readings
        // is kept.
        fewest = std::min(fewest, ListedThreadCount());
    }
    return fewest;
}

} // namespace Karnwick::Testing
