// Records the steps of world loads, unloads and restarts for as long as it lives.
#pragma once

#include "world/load/LoadJournal.h"

#include <string>
#include <vector>

namespace Karnwick::Testing {

class LoadJournalRecorder {
public:
    LoadJournalRecorder() : previous_(Engine::World::LoadJournal::SetListener(&Record)) { Steps().clear(); }
    ~LoadJournalRecorder() {
        Engine::World::LoadJournal::SetListener(previous_);
        Steps().clear();
    }
    LoadJournalRecorder(const LoadJournalRecorder&) = delete;
    LoadJournalRecorder& operator=(const LoadJournalRecorder&) = delete;

    static std::vector<std::string>& Steps() {
        static std::vector<std::string> steps;
        return steps;
    }

private:
    static void Record(const char* step) { Steps().emplace_back(step); }

    Engine::World::LoadJournal::Listener previous_;
};

} // namespace Karnwick::Testing
