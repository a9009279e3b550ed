/*
 * Adjusts cutscene scripts by three means: replaced int constants, replaced or stored fast-forward
 * switches, and a corrected fast-forward speed after a track run. For the speed, ObserveTrackRun
 * decides before the run whether to watch, and the observation it returns acts on the same
 * variable afterwards.
 */
#include "ai/hooks/CutsceneHooks.h"

#include "ai/hooks/HookTerms.h"
#include "ai/instances/Instance.h"
#include "core/config/Settings.h"

namespace Engine::AI::Hooks {
namespace {

constexpr std::uint32_t CombatEndFunction = 20159;
constexpr std::uint32_t CaldrethCutsceneFunction = 21039;
constexpr float ScriptSpeed = 6.0f;
constexpr std::uint32_t FastForwardAllowed = 0x1AD6EF20;
constexpr std::uint32_t FastForwardSpeed = 0x85CB154A;

const Config::GameSettings& Game() {
    return Config::CurrentSettings().game;
}

} // namespace

std::optional<std::int32_t>
HollowmereCombatEndCutsceneHook::OverrideConstant(const ConstantRequest& request) const {
    if (request.constant != 1 || !request.call.In(CombatEndFunction) ||
        Game().tovrinCombatEndCutsceneEnabled || !ModelIs(request.worldA, 0xCC000230))
        return std::nullopt;
    return 0;
}

// Must name the same function and constant as OverrideConstant tests, because the machine does not
// ask a hook outside its watch.
ConstantWatch HollowmereCombatEndCutsceneHook::WatchedConstant() const {
    return {false, CombatEndFunction, 1};
}

void CutsceneFastForwardHook::MarkFastForward(Instance& instance) const {
    if (!Game().alwaysAllowCutsceneFastForward)
        return;
    if (std::uint8_t* allowed = InstanceVariable(instance, FastForwardAllowed, IntCode))
        StoreInt(allowed, 1);
}

std::unique_ptr<Observation> CutsceneFastForwardHook::ObserveTrackRun(Instance& instance) const {
    const float speed = Game().cutsceneFastForwardSpeed;
    const std::uint8_t* variable = InstanceVariable(instance, FastForwardSpeed, FloatCode);
    // A variable already at 6.0 before the run is not watched, so a 6.0 found afterwards was put
    // there during the run. With a configured speed of 10, a run that takes the variable from 1.0
    // to 6.0 ends with 10.
    if (speed == ScriptSpeed || !variable || LoadFloat(variable) == ScriptSpeed)
        return nullptr;
    return std::make_unique<FastForwardObservation>(speed);
}

void FastForwardObservation::Notify(Instance& instance) {
    // Looked up afresh after the run; any value other than exactly 6.0 is left alone.
    std::uint8_t* variable = InstanceVariable(instance, FastForwardSpeed, FloatCode);
    if (variable && LoadFloat(variable) == ScriptSpeed)
        StoreFloat(variable, speed_);
}

std::optional<ReadAnswer> CaldrethCutsceneHook::OverrideRead(const ReadRequest& request) const {
    if (!Game().alwaysAllowCutsceneFastForward || request.typeCode != IntCode || !request.call.In(22362) ||
        !request.instance || !InstanceVariableAt(*request.instance, 0x139FE30C, IntCode, request.offset))
        return std::nullopt;
    const std::uint8_t* state = InstanceVariable(*request.instance, 0x9EDF04BB, IntCode);
    // Clearing bit 1 turns both 0 and 2 into 0, so one comparison rejects the two states: 3 leaves
    // 1 and passes.
    if (!state || (LoadInt(state) & ~2) == 0)
        return std::nullopt;
    return ReadAnswer{1, false};
}

// Unlike the read above, this replacement depends on no setting, just on the function, the
// constant and the script's object reference.
std::optional<std::int32_t> CaldrethCutsceneHook::OverrideConstant(const ConstantRequest& request) const {
    if (request.constant != 1 || !request.call.In(CaldrethCutsceneFunction) || !request.worldA ||
        !InstanceVariable(*request.worldA, 0xB8F4640A, ObjectRefCode))
        return std::nullopt;
    return 0;
}

ConstantWatch CaldrethCutsceneHook::WatchedConstant() const {
    return {false, CaldrethCutsceneFunction, 1};
}

} // namespace Engine::AI::Hooks
