/*
 * Opens the log, records one fixed initialization error, closes it and returns 1 on every path.
 */
#include "core/Main.h"

#include "core/Log.h"

namespace Engine::Core {

int Main(int, char**) {
    if (!Log::Open())
        return 1;
    Log::Error("Engine initialization failed: Cannot detect the game: the engine cannot run games yet");
    Log::Close();
    return 1;
}

} // namespace Engine::Core
