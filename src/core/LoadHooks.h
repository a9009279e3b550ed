// The calling thread's load hooks: what long-running resource code (archive reads, resource requests,
// pack streaming) calls while it works, so that the loading screen stays alive. The loading screen
// installs them for the duration of a phase; a thread without hooks neither pumps nor reports.
#pragma once

#include <cstdint>

namespace Engine::Core::LoadingScreen {

using PumpHook = void (*)();
using RangedProgressHook = void (*)(std::uint64_t done, std::uint64_t total);

struct ThreadLoadHooks {
    PumpHook pump = nullptr;
    RangedProgressHook rangedProgress = nullptr;
    // Maps a sub-load's done/total onto the phase's 0..1.
    float rangeStart = 0.0f;
    float rangeEnd = 0.0f;
};

// The calling thread's hooks.
ThreadLoadHooks& ThreadHooks();

// Calls the thread's pump hook when one is installed.
inline void CallPumpHook() {
    if (const PumpHook pump = ThreadHooks().pump)
        pump();
}

} // namespace Engine::Core::LoadingScreen
