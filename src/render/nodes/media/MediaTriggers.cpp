/*
 * Decides once per tick whether a trigger fires. A button follows the script button query
 * directly, while a stick direction fires when first held and then repeats on a timer kept in the
 * trigger's repeatState and lastFireNanos. The time comes from the platform unless a test source
 * is set.
 */
#include "render/nodes/media/MediaManager.h"
#include "render/nodes/media/MediaTick.h"

#include "ai/natives/ScriptButtons.h"
#include "core/platform/Ticks.h"
#include "input/ActionQueries.h"

#include <cmath>

namespace Engine::AI::Media {
namespace {

// A stick counts beyond this length.
constexpr float StickThreshold = 0.30000001f;
constexpr std::uint64_t FirstRepeatNanos = 300'000'000;
constexpr std::uint64_t RepeatNanos = 50'000'000;

TickSource& TriggerTicks() {
    static TickSource source = nullptr;
    return source;
}

std::uint64_t TriggerNow() {
    const TickSource source = TriggerTicks();
    return source ? source() : Platform::TicksNs();
}

// Up and down take the diagonals: x = y = 0.5 counts as up, not right.
bool DirectionHolds(std::uint32_t direction, float x, float y) {
    switch (direction) {
    case 0:
        return y >= x && y >= -x;
    case 1:
        return y <= x && y <= -x;
    case 2:
        return x < y && x < -y;
    case 3:
        return x > y && x > -y;
    default:
        return false;
    }
}

} // namespace

void SetTriggerTicksForTesting(TickSource source) {
    TriggerTicks() = source;
}

bool Trigger::Tick() {
    if (kind == Button) {
        fired = 1;
        matched = Natives::ButtonPressed(static_cast<std::int32_t>(source), code & 0xFFu) ? 1 : 0;
        return matched != 0;
    }
    if (kind != StickDirection)
        return false;
    matched = 0;
    const std::array<float, 3> axes = Input::CameraLookAxes(source != 0, static_cast<std::int32_t>(code));
    const float x = axes[0], y = axes[1], z = axes[2];
    if (std::sqrt(x * x + y * y + z * z) >= StickThreshold && DirectionHolds(direction, x, y))
        matched = 1;
    const std::uint64_t now = TriggerNow();
    // Letting go clears the repeat state, so the next push fires at once.
    if (!matched) {
        repeatState = 0;
        fired = 0;
        return false;
    }
    if (repeatState != 0) {
        // A stick held from time 0 fires at 0, then at the first ticks from 300 ms on and 50 ms
        // after each later fire.
        const std::uint64_t wait = repeatState == 1 ? FirstRepeatNanos : RepeatNanos;
        if (now - lastFireNanos < wait) {
            fired = 0;
            return false;
        }
    }
    repeatState = repeatState == 0 ? 1 : 2;
    lastFireNanos = now;
    fired = 1;
    return true;
}

} // namespace Engine::AI::Media
