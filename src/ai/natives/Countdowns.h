// The scripts' countdown table: entries by key that the natives make, read and end, each with its end
// time, start time and expiry mark (the pause time of a paused timer) in world seconds less the frozen
// spans (gamestate/ScriptClock.h). The aging pass of every game tick erases
// entries that the time went back before, and keeps an expired entry for 10 more seconds (marked) before
// it erases it.
#pragma once

#include <cstdint>
#include <map>

namespace Engine::AI::Natives {

struct Countdown {
    float endSeconds = 0.0f;
    float startSeconds = 0.0f;
    float expiryMark = 0.0f; // 0 when not marked
};

std::map<std::int32_t, Countdown>& CountdownTable();

// Once per game tick, at the scripts' world time.
void AgeCountdowns();
// The pass at a given time.
void AgeCountdownsAt(float nowSeconds);

} // namespace Engine::AI::Natives
