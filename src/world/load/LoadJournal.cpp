/*
 * Keeps one listener pointer in a function-local static: SetListener swaps it, and Note calls it
 * synchronously with the step's name unless it is null.
 */
#include "world/load/LoadJournal.h"

namespace Engine::World::LoadJournal {
namespace {

Listener& Current() {
    static Listener listener = nullptr;
    return listener;
}

} // namespace

Listener SetListener(Listener listener) {
    Listener previous = Current();
    Current() = listener;
    return previous;
}

void Note(const char* step) {
    if (const Listener listener = Current())
        listener(step);
}

} // namespace Engine::World::LoadJournal
