#include "app/Main.h"

#include "app/MainLoop.h"
#include "app/Startup.h"
#include "core/Log.h"
#include "core/platform/HeapRetention.h"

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
    // Before any other thread: the CPU Vulkan driver's per-frame buffers then keep their pages.
    Platform::RetainFreedHeapMemory();
    const int exitCode = Startup(argc, argv) ? Run() : 1;
    Teardown();
    return exitCode;
}

} // namespace Engine::Core
