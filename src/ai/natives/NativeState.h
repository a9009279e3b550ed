// State of the native library that the engine core set-up initialises and the save slots carry. Plain
// values until the native library that uses them is built.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace Engine::AI::Natives {

// The natives' shared slot table: eight entries with an in-use byte.
struct SharedSlot {
    std::uint8_t inUse = 0;
};
std::array<SharedSlot, 8>& SharedSlots();

// Script defaults of the natives, set by the engine core set-up.
struct ScriptDefaults {
    float first = 0.0f;  // -10.0
    float second = 0.0f; // -3.0
    float third = 0.0f;  // -1.0
    float fourth = 0.0f; // 0.5
};
ScriptDefaults& Defaults();

// The script-driven blend value: a value moving from its current value toward a target as its progress
// runs, with a timer; natives set it. Settle puts the value where the progress had taken it and starts a
// new blend toward 1.0.
struct BlendValue {
    float progress = 0.0f;
    float value = 0.0f;
    float target = 0.0f;
    float timer = 0.0f;

    static BlendValue& Current();
    void Settle();
    // Where the progress has taken the value.
    float Blended() const { return (1.0f - progress) * value + progress * target; }
    // A new blend from the blended value toward the target over the duration.
    void Restart(float toward, float duration);
    // The game tick: the progress runs by the step over the duration; in the later games a blend without
    // duration completes.
    void Advance(float seconds, int game);
};

// The third game's field of view last recorded for the rewind by a script (0 at the engine core's set-up).
float& LastCapturedFov();

// The id the next script-added text effect gets: counts up from 0 for the program's lifetime.
std::uint32_t& TextEffectIdCounter();

// The third game's sound switch values that scripts set and the event graphs read: two global values
// (switch kinds 3 and 4) and a value per object token (kind 5). The table has its own mutex, taken by the
// natives and the session's switch reader for each lookup and change; the reset of all game sound clears
// everything.
class ObjectSoundValues {
public:
    static ObjectSoundValues& Current();
    std::int32_t first = 0;
    std::int32_t second = 0;

    // Inserts the token's value unless the token has one already.
    void Insert(std::uint32_t token, std::int32_t value);
    void Remove(std::uint32_t token);
    std::optional<std::int32_t> Find(std::uint32_t token) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::map<std::uint32_t, std::int32_t> table_;
};

// Script-visible values that save headers and applied saves carry.
extern std::int32_t StageValue;
extern std::int32_t TransitionValue;

} // namespace Engine::AI::Natives
