// Navigation failures that leave the session without its routes (a grid, network or links resource that
// is missing or malformed, loaders mixed within one session, a world registered before its grids
// resolved) are logged at critical level, which flushes the log at once, and then end the program.
#pragma once

#include <cstdint>

namespace Engine::Navigation {

// Logs the message at critical level and ends the program.
[[noreturn]] void FailCritically(const char* message);
// Formats the message with the key ("0x%08X") and fails as above.
[[noreturn]] void FailCriticallyWithKey(const char* format, std::uint32_t key);

// Tests: a function run in place of ending the program (it throws to leave the failed call); null
// restores the exit with code 1.
using FatalExit = void (*)();
void SetFatalExitForTesting(FatalExit exit);

} // namespace Engine::Navigation
