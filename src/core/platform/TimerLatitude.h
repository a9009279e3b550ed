// How late the calling thread's timed waits may end: a wait whose deadline lies within the latitude of
// another wake-up of the processor ends with it instead of waking the processor again.
#pragma once

#include <chrono>

namespace Engine::Platform {

// Sets the calling thread's latitude (Linux: its timer slack); elsewhere it does nothing. A thread that
// must wake by a bound waits until the bound minus the latitude.
void SetTimerLatitude(std::chrono::nanoseconds latitude);
// The calling thread's latitude; zero where the system does not say.
std::chrono::nanoseconds TimerLatitude();

} // namespace Engine::Platform
