// Network tests that need the defaults' every-address binds and broadcasts run in a child process of the
// test binary that first enters a network namespace of its own, with only the loopback, brought up. Where
// the system refuses a namespace the test is skipped.
#pragma once

#include <chrono>
#include <string>

namespace Karnwick::Testing {

inline constexpr const char* OwnNetworkRefused = "network namespace refused: ";

// The child's side: unshares the user and network namespaces (the user's own uid and gid mapped into it)
// and brings "lo" up; false with why not.
bool EnterOwnNetwork(std::string& why);
// The parent's side: runs the test (its full name) in a child with `marker`=1 in its environment; skips
// when the child could not enter its own network, and fails when the child failed or still ran at the
// limit (it is killed then).
void RunTestInOwnNetwork(const std::string& test, const char* marker,
                         std::chrono::milliseconds limit = std::chrono::minutes(4));

} // namespace Karnwick::Testing
