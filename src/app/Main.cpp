#include "app/Main.h"

#include "core/Log.h"
#include "app/MainLoop.h"
#include "app/Startup.h"

#include <exception>

namespace Engine::Core {

int Run() {
    try {
        RunMainLoop();
        return 0;
    } catch (const std::exception& error) {
        Log::ErrorFormatted("Engine execution failed: %s", error.what());
        return 1;
    } catch (...) {
        Log::ErrorFormatted("Engine execution failed: %s", UnknownExceptionText);
        return 1;
    }
}

int Main(int argc, char** argv) {
    const int exitCode = Startup(argc, argv) ? Run() : 1;
    Teardown();
    return exitCode;
}

} // namespace Engine::Core
