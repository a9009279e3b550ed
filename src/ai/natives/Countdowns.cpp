/*
 * Holds the countdown table and ages it against the script clock. An old entry is first marked,
 * then erased by a later pass, and both steps are undone or cut short when game time runs
 * backwards.
 */
#include "ai/natives/Countdowns.h"

#include "ai/natives/gamestate/ScriptClock.h"

namespace Engine::AI::Natives {

namespace {
constexpr float KeptSeconds = 10.0f;
}

std::map<std::int32_t, Countdown>& CountdownTable() {
    static std::map<std::int32_t, Countdown> table;
    return table;
}

void AgeCountdowns() {
    AgeCountdownsAt(ScriptWorldSeconds());
}

void AgeCountdownsAt(float now) {
    std::map<std::int32_t, Countdown>& table = CountdownTable();
    for (auto it = table.begin(); it != table.end();) {
        Countdown& entry = it->second;
        // Game time went back before the entry started.
        if (entry.startSeconds > now) {
            it = table.erase(it);
            continue;
        }
        const bool marked = entry.expiryMark != 0.0f;
        const float t = marked ? entry.expiryMark : entry.endSeconds;
        // An entry ending at 5 is marked at 15.5, say, and erased once now passes 25.5. A mark of
        // 0 means unmarked.
        if (t < now - KeptSeconds) {
            if (marked) {
                it = table.erase(it);
                continue;
            }
            entry.expiryMark = now;
        } else if (marked && entry.expiryMark > now) {
            entry.expiryMark = 0.0f; // game time went back
        }
        ++it;
    }
}

} // namespace Engine::AI::Natives
