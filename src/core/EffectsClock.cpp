/*
 * Holds the one effects clock state, built on first use.
 */
#include "core/EffectsClock.h"

namespace Engine::Core {

EffectsClockState& EffectsClock() {
    static EffectsClockState clock;
    return clock;
}

} // namespace Engine::Core
