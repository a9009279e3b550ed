#include "core/platform/TimerLatitude.h"

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace Engine::Platform {

void SetTimerLatitude(std::chrono::nanoseconds latitude) {
#if defined(__linux__)
    // Zero would mean the process's default; one nanosecond is the least latitude there is.
    const auto count = latitude.count() > 0 ? static_cast<unsigned long>(latitude.count()) : 1UL;
    prctl(PR_SET_TIMERSLACK, count, 0UL, 0UL, 0UL);
#else
    (void)latitude;
#endif
}

std::chrono::nanoseconds TimerLatitude() {
#if defined(__linux__)
    const int slack = prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
    return std::chrono::nanoseconds(slack > 0 ? slack : 0);
#else
    return std::chrono::nanoseconds(0);
#endif
}

} // namespace Engine::Platform
