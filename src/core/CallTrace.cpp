/*
 * Keeps one observer with its context and passes each noted name straight to it, before Note
 * returns to its caller.
 */
#include "core/CallTrace.h"

namespace Engine::Core::CallTrace {
namespace {

Observer current = nullptr;
void* currentContext = nullptr;

} // namespace

void SetObserver(Observer observer, void* context) {
    current = observer;
    currentContext = context;
}

void Note(const char* name) {
    if (current)
        current(currentContext, name);
}

} // namespace Engine::Core::CallTrace
