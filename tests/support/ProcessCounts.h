// Counts of what this process holds, for tests that check that something was given back: the open
// descriptors and the threads.
#pragma once

#include <cstddef>

namespace Karnwick::Testing {

std::size_t OpenDescriptorCount();
// The descriptor count once it equals `expected`, or after ten seconds: for descriptors that another
// thread closes on its own time. The value returned is the one compared, so that a descriptor another
// part of the process opens for a moment after the count settled cannot fail the check.
std::size_t DescriptorCountOnceAt(std::size_t expected);
// The threads listed for the process now.
std::size_t ListedThreadCount();
// The thread count once it fell to `atMost`, or after two seconds. A joined thread can stay listed for a
// moment after the join returns (the kernel wakes the joiner before it removes the task). A thread
// started and joined first lets a sanitizer runtime start the helper thread it starts with the process's
// second thread, so that it is counted before as well as after.
std::size_t ThreadCount(std::size_t atMost = 0);
// The count with no thread in the middle of ending: the fewest seen over a short while.
std::size_t SettledThreadCount();

} // namespace Karnwick::Testing
