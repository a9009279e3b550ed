// Load transitions whose own timing does not suit this system: a half-second wait of one code block is
// skipped, and one fade of each of the later games is shortened.
#pragma once

#include "ai/hooks/Hook.h"

namespace Engine::AI::Hooks {

// Slot 9 (both games): the wait of exactly 0.5 s of code block 0x0B004F87 goes on at once.
bool SkipsLoadWait(const WaitRequest& request);

// Vorthane: slot 10 answers 2.0 for the transition of kind 37 and 4.0 s of function 20275 in 0xBB000011.
class LoadTransitionHook : public Hook {
public:
    bool SkipWait(const WaitRequest& request) const override;
    std::optional<float> OverrideTransition(const TransitionRequest& request) const override;
};

// Caldreth: slot 10 answers 1.0 for the transition of kind 37 and 2.0 s of function 20564 in 0x66038DEA.
class CaldrethLoadTransitionHook : public Hook {
public:
    bool SkipWait(const WaitRequest& request) const override;
    std::optional<float> OverrideTransition(const TransitionRequest& request) const override;
};

} // namespace Engine::AI::Hooks
