/*
 * Keeps the one shared journal, built on the first Journal call.
 */
#include "world/update/PassJournal.h"

namespace Engine::World {

PassJournal& Journal() {
    static PassJournal journal;
    return journal;
}

} // namespace Engine::World
