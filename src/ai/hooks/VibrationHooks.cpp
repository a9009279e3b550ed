/*
 * Copies the player's vibration setting into one bit of a script variable.
 */
#include "ai/hooks/VibrationHooks.h"

#include "ai/hooks/HookTerms.h"
#include "core/config/Settings.h"

namespace Engine::AI::Hooks {

void VibrationHook::ApplySettings(Instance& instance) const {
    std::uint8_t* options = InstanceVariable(instance, 0x3AC62488, IntCode);
    if (!options)
        return;
    const auto bits = static_cast<std::uint32_t>(LoadInt(options));
    const bool on = Config::CurrentSettings().input.vibrationEnabled;
    // The other bits survive: 0x103 becomes 0x003 when the setting is off, and 0x003 becomes 0x103
    // when it is on.
    StoreInt(options, static_cast<std::int32_t>(on ? bits | 0x100u : bits & ~0x100u));
}

} // namespace Engine::AI::Hooks
