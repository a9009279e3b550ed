// A clock of the time in which some processes could run: the steady clock less the time their threads
// spent ready to run but waiting for a core (the kernel's run-queue delay of each thread, in
// /proc/<pid>/task/<tid>/schedstat). On a machine busy with other builds a program may wait for a core for
// seconds and draw nothing new meanwhile; on this clock that time does not pass, so a picture that stayed
// the same for a while of it stayed the same while the program ran. On a quiet machine it keeps pace with
// the steady clock.
//
//   RunClock clock({program, xvfb});
//   const auto since = clock.Now();
//   ...
//   if (clock.Now() - since >= quiet) ...
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace Karnwick::Testing {

// The run-queue delay of each thread of the process, keyed by thread id, in nanoseconds; empty when the
// process is gone or the kernel does not keep the figure.
std::map<pid_t, std::uint64_t> ThreadCoreWaits(pid_t pid);

class RunClock {
public:
    explicit RunClock(std::vector<pid_t> processes);

    // The time since construction, less at each reading the longest that any one thread of the processes
    // waited for a core since the previous reading. Never goes back.
    std::chrono::steady_clock::duration Now();

private:
    std::vector<pid_t> processes_;
    // Each thread's delay at the previous reading, keyed by process and thread.
    std::map<std::pair<pid_t, pid_t>, std::uint64_t> waited_;
    std::chrono::steady_clock::time_point read_;
    std::chrono::steady_clock::duration now_{};
};

} // namespace Karnwick::Testing
