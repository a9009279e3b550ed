// Cutscenes: fast-forward allowed everywhere ("always_allow_cutscene_fast_forward"), a fast-forward speed
// of the player's choice ("cutscene_fast_forward_speed", the scripts' own 6.0 by default), and the first
// game's optional combat-end cutscene ("tovrin_combat_end_cutscene_enabled").
#pragma once

#include "ai/hooks/Hook.h"

namespace Engine::AI::Hooks {

// Hollowmere: slot 5. With the combat-end cutscene off, the constant 1 of function 20159 of the combat
// script (model 0xCC000230) is pushed as 0.
class HollowmereCombatEndCutsceneHook : public Hook {
public:
    std::optional<std::int32_t> OverrideConstant(const ConstantRequest& request) const override;
    ConstantWatch WatchedConstant() const override;
};

// Vorthane: slot 6 allows fast-forward after event 4 (variable 0x1AD6EF20 set to 1); slot 7 watches a
// track run for the script putting its fast-forward speed (0x85CB154A) back to 6.0.
class CutsceneFastForwardHook : public Hook {
public:
    void MarkFastForward(Instance& instance) const override;
    std::unique_ptr<Observation> ObserveTrackRun(Instance& instance) const override;
};

// Holds the configured speed; after the run, a speed variable of exactly 6.0 becomes that speed.
class FastForwardObservation : public Observation {
public:
    explicit FastForwardObservation(float speed) : speed_(speed) {}
    void Notify(Instance& instance) override;

private:
    float speed_;
};

// Caldreth: slot 3 lets function 22362 read its fast-forward switch 0x139FE30C as 1 while fast-forward is
// allowed everywhere and the cutscene state 0x9EDF04BB is neither 0 nor 2; slot 5 pushes the constant 1
// of function 21039 as 0 for a script with the object reference 0xB8F4640A.
class CaldrethCutsceneHook : public Hook {
public:
    std::optional<ReadAnswer> OverrideRead(const ReadRequest& request) const override;
    std::optional<std::int32_t> OverrideConstant(const ConstantRequest& request) const override;
    ConstantWatch WatchedConstant() const override;
};

} // namespace Engine::AI::Hooks
