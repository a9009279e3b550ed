// The vibration option ("vibration_enabled") mirrored into the scripts' own switch, bit 0x100 of the
// world script's int variable 0x3AC62488, when a saved game is applied.
#pragma once

#include "ai/hooks/Hook.h"

namespace Engine::AI::Hooks {

// Hollowmere and Vorthane: slot 8.
class VibrationHook : public Hook {
public:
    void ApplySettings(Instance& instance) const override;
};

// Caldreth: slot 8.
class CaldrethVibrationHook : public VibrationHook {};

} // namespace Engine::AI::Hooks
