#include "navigation/Fatal.h"

#include "core/Log.h"

#include <cstdlib>

namespace Engine::Navigation {
namespace {

FatalExit fatalExit = nullptr;

[[noreturn]] void EndProgram() {
    if (fatalExit)
        fatalExit();
    // The critical line is on disk already; nothing else may run on a session without its routes.
    std::_Exit(EXIT_FAILURE);
}

} // namespace

void FailCritically(const char* message) {
    Log::Critical(message);
    EndProgram();
}

void FailCriticallyWithKey(const char* format, std::uint32_t key) {
    Log::Critical(Log::Format(format, key));
    EndProgram();
}

void SetFatalExitForTesting(FatalExit exit) {
    fatalExit = exit;
}

} // namespace Engine::Navigation
