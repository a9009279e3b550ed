#include "multiplayer/RaceProgress.h"

namespace Engine::Multiplayer {

RaceProgress& CurrentRaceProgress() {
    static RaceProgress progress;
    return progress;
}

// No race mode keeps pending entries yet: only the counters go back to 0.
void ResetProgress(RaceProgress& progress) {
    progress.counters[0] = 0;
    progress.counters[1] = 0;
}

} // namespace Engine::Multiplayer
