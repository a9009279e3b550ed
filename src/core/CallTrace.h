// A seam through which tests watch the order in which the shell calls the other subsystems (start-up
// and teardown steps, the passes of a fixed step). Without an observer a note costs one test.
#pragma once

namespace Engine::Core::CallTrace {

using Observer = void (*)(void* context, const char* name);

// Null stops observing.
void SetObserver(Observer observer, void* context);
void Note(const char* name);

} // namespace Engine::Core::CallTrace
