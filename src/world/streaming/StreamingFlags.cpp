/*
 * Holds each flag as a function-local static that starts false and is changed through the returned
 * reference.
 */
#include "world/streaming/StreamingFlags.h"

namespace Engine::World::Streaming {

bool& FirstPackPending() {
    static bool flag = false;
    return flag;
}

bool& ClearScriptFunctionsOnNextPack() {
    static bool flag = false;
    return flag;
}

bool& WorldRewindAllowed() {
    static bool flag = false;
    return flag;
}

} // namespace Engine::World::Streaming
