// A journal of the passes the world step runs, for tests: while a note function is installed, the
// per-world update names each pass it calls (and hands over the step context where the pass takes one).
// Nothing is noted while none is installed.
#pragma once

#include <string_view>

namespace Engine::World {

struct ActivationGroup;

using PassNote = void (*)(void* context, std::string_view pass, const ActivationGroup* step);

struct PassJournal {
    PassNote note = nullptr;
    void* context = nullptr;
};
PassJournal& Journal();

inline void NotePass(std::string_view pass, const ActivationGroup* step = nullptr) {
    const PassJournal& journal = Journal();
    if (journal.note)
        journal.note(journal.context, pass, step);
}

} // namespace Engine::World
