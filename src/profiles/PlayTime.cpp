#include "profiles/PlayTime.h"

namespace Engine::Saves {
namespace {
std::int64_t GameMicros() {
    const PlayTimeClock& clock = PlayClock();
    return clock.gameMicros ? clock.gameMicros() : 0;
}
} // namespace

PlayTimeClock& PlayClock() {
    static PlayTimeClock clock;
    return clock;
}

std::uint32_t CurrentPlaySeconds() {
    const PlayTimeClock& clock = PlayClock();
    const std::int64_t micros = clock.baseMicros + GameMicros() - clock.savedFrozenOffsetMicros;
    if (micros < 0)
        return 0;
    return static_cast<std::uint32_t>(micros / 1000000);
}

void RestorePlayTime(std::uint32_t seconds) {
    PlayTimeClock& clock = PlayClock();
    if (clock.endFreezes)
        clock.endFreezes();
    clock.baseMicros = static_cast<std::int64_t>(seconds) * 1000000;
    clock.savedFrozenOffsetMicros = GameMicros();
}

} // namespace Engine::Saves
