/*
 * Routes questions from the script machine to the hook objects of the running game. Constant
 * tables list the hooks for each game and point, and the functions below look the game up anew on
 * each call, build a request from their arguments and, at most points, the machine's registers and
 * current call, and then ask the hooks in list order. Points that want an answer stop at the first
 * one; the event, settings and observation points run through the whole list. Int constants pass
 * one more filter, a set of watches gathered once per game, so that most calls need not reach a
 * hook.
 */
#include "ai/hooks/ScriptHooks.h"

#include "ai/code/FunctionTable.h"

#include "ai/hooks/CameraInputHooks.h"
#include "ai/hooks/ChariotRacesHook.h"
#include "ai/hooks/CutsceneHooks.h"
#include "ai/hooks/DebugShortcutsHook.h"
#include "ai/hooks/HookTerms.h"
#include "ai/hooks/LoadTransitionHooks.h"
#include "ai/hooks/OneHitKillHooks.h"
#include "ai/hooks/SpeedKillTutorialHook.h"
#include "ai/hooks/VibrationHooks.h"
#include "ai/machine/Registers.h"
#include "ai/machine/ValueTypes.h"
#include "core/AppState.h"

namespace Engine::AI::Hooks {
namespace {

// The hook objects, for the life of the process.
const HollowmereCombatEndCutsceneHook hollowmereCombatEnd;
const HollowmereCameraInputHook hollowmereCamera;
const VibrationHook hollowmereVibration;
const VibrationHook vorthaneVibration;
const CameraInputHook vorthaneCamera;
const OneHitKillHook vorthaneOneHitKill;
const CutsceneFastForwardHook vorthaneFastForward;
const LoadTransitionHook vorthaneLoadTransition;
const CaldrethCameraInputHook caldrethCamera;
const CaldrethOneHitKillHook caldrethOneHitKill;
const CaldrethCutsceneHook caldrethCutscene;
const CaldrethChariotRacesHook caldrethChariotRaces;
const CaldrethDebugShortcutsHook caldrethDebugShortcuts;
const CaldrethVibrationHook caldrethVibration;
const CaldrethSpeedKillTutorialHook caldrethSpeedKillTutorial;
const CaldrethLoadTransitionHook caldrethLoadTransition;

const Hook* const HollowmereConstants[] = {&hollowmereCombatEnd};
const Hook* const HollowmereElements[] = {&hollowmereCamera};
const Hook* const HollowmereSaves[] = {&hollowmereVibration};

const Hook* const VorthaneReadHooks[] = {&vorthaneCamera, &vorthaneOneHitKill};
const Hook* const VorthaneTracks[] = {&vorthaneFastForward};
// The same object as in the track list, so both points reach one hook.
const Hook* const VorthaneEvent4[] = {&vorthaneFastForward};
const Hook* const VorthaneSaves[] = {&vorthaneVibration};
const Hook* const VorthaneWaits[] = {&vorthaneLoadTransition};

const Hook* const CaldrethConstants[] = {&caldrethCutscene};
const Hook* const CaldrethReadHooks[] = {&caldrethCamera, &caldrethCutscene, &caldrethOneHitKill,
                                         &caldrethChariotRaces};
const Hook* const CaldrethTracks[] = {&caldrethSpeedKillTutorial};
const Hook* const CaldrethSaves[] = {&caldrethVibration};
const Hook* const CaldrethInputs[] = {&caldrethDebugShortcuts};
const Hook* const CaldrethWaits[] = {&caldrethLoadTransition};

// Indexed by game number. A point left out of an initializer is an empty span, so its loop runs
// zero times and the point gives its default answer.
const GameHooks Games[3] = {
    {.constants = HollowmereConstants, .elements = HollowmereElements, .savedGameLoad = HollowmereSaves},
    {.reads = VorthaneReadHooks,
     .trackRuns = VorthaneTracks,
     .afterEvent4 = VorthaneEvent4,
     .savedGameLoad = VorthaneSaves,
     .waits = VorthaneWaits},
    {.constants = CaldrethConstants,
     .reads = CaldrethReadHooks,
     .trackRuns = CaldrethTracks,
     .savedGameLoad = CaldrethSaves,
     .inputs = CaldrethInputs,
     .waits = CaldrethWaits},
};
const GameHooks NoHooks{};

const GameHooks& Running() {
    return HooksOf(Core::CurrentGame());
}

// What the constant hooks of a game watch, gathered once: a game with more hooks than places, or with a
// hook that watches everywhere, watches everywhere.
struct ConstantWatches {
    bool anywhere = false;
    std::size_t count = 0;
    std::array<ConstantWatch, 4> watches{};
};
// Flattens the watches of a game's constant hooks into one small set that can be tested without a
// virtual call.
ConstantWatches GatherWatches(const GameHooks& hooks) {
    ConstantWatches gathered;
    for (const Hook* hook : hooks.constants) {
        const ConstantWatch watch = hook->WatchedConstant();
        // With the four places taken, a fifth watch turns the whole set into a match for
        // everything. That costs only extra questions, as each hook still decides in
        // OverrideConstant, while a dropped watch would keep its hook from being asked.
        if (watch.anywhere || gathered.count == gathered.watches.size())
            gathered.anywhere = true;
        else
            gathered.watches[gathered.count++] = watch;
    }
    return gathered;
}
const ConstantWatches& WatchesOf(int game) {
    // Built on the first call and unchanged afterwards. The fourth entry is an empty set for any
    // index outside 0 to 2, so -1 and 7 both land on it and nothing is watched.
    static const std::array<ConstantWatches, 4> all = {GatherWatches(Games[0]), GatherWatches(Games[1]),
                                                       GatherWatches(Games[2]), ConstantWatches{}};
    return all[game >= 0 && game < 3 ? game : 3];
}

// Whether the running game's constant hooks watch `constant` (any constant for nullopt) in the call.
bool Watched(const CallContext& call, std::optional<std::int32_t> constant) {
    const ConstantWatches& watches = WatchesOf(Core::CurrentGame());
    if (watches.anywhere)
        return true;
    for (std::size_t i = 0; i < watches.count; ++i) {
        const ConstantWatch& watch = watches.watches[i];
        // The function must match in either case; nullopt only drops the test of the constant's
        // value.
        if (call.In(watch.functionId) && (!constant || *constant == watch.constant))
            return true;
    }
    return false;
}

} // namespace

const GameHooks& HooksOf(int game) {
    // Both results are constants at namespace scope, so a caller may keep the reference.
    return game >= 0 && game < 3 ? Games[game] : NoHooks;
}

std::optional<std::int32_t> ConstantOverride(std::int32_t constant) {
    const GameHooks& hooks = Running();
    // The cheap tests come first: a game without constant hooks leaves here before the current
    // call is even fetched.
    if (hooks.constants.empty())
        return std::nullopt;
    const CallContext call = CurrentCall();
    // The watches only narrow down who is asked. A match is no answer yet, and the hooks may still
    // all decline, which leaves the script's own constant in place.
    if (!Watched(call, constant))
        return std::nullopt;
    const ConstantRequest request{Regs.worldA, call, constant};
    for (const Hook* hook : hooks.constants)
        if (const std::optional<std::int32_t> answer = hook->OverrideConstant(request))
            return answer;
    return std::nullopt;
}

bool ConstantsWatchedIn(FunctionDescriptor& function) {
    const int game = Core::CurrentGame();
    // The stored answer holds only for the game number kept beside it. When the running game
    // differs, the answer is worked out again and both fields are replaced together.
    if (function.cache.watchGame != game) {
        // The question is about the function and not about what runs now, so a call context marked
        // active is made up from its id instead of taking CurrentCall.
        function.cache.constantsWatched = Watched(CallContext{function.functionId, true}, std::nullopt);
        function.cache.watchGame = static_cast<std::int8_t>(game);
    }
    return function.cache.constantsWatched;
}

std::optional<ReadAnswer> ReadOverride(Instance* noted, std::uint16_t typeIndex, std::uint32_t offset) {
    const GameHooks& hooks = Running();
    // Only the two plain number types go on, which is why the choice of type code below needs just
    // two outcomes.
    if (hooks.reads.empty() || (typeIndex != Type::Int && typeIndex != Type::Float))
        return std::nullopt;
    const ReadRequest request{noted, CurrentCall(), offset, typeIndex == Type::Int ? IntCode : FloatCode};
    // List order decides between hooks that could both answer: for Vorthane the camera hook is
    // asked before the one-hit kill, and its answer would hide the other's.
    for (const Hook* hook : hooks.reads)
        if (const std::optional<ReadAnswer> answer = hook->OverrideRead(request))
            return answer;
    return std::nullopt;
}

std::optional<Vec3> ElementOverride(Instance* noted, std::uint32_t offset, std::int32_t index) {
    const GameHooks& hooks = Running();
    if (hooks.elements.empty())
        return std::nullopt;
    const ElementRequest request{noted, Regs.worldA, Regs.codeBlock, CurrentCall(), offset, index};
    for (const Hook* hook : hooks.elements)
        if (const std::optional<Vec3> answer = hook->OverrideElement(request))
            return answer;
    return std::nullopt;
}

// Stores the observations from the front without gaps, as a hook that returns null takes up no
// place. Places beyond the last stored one are not cleared here.
void GatherObservations(Instance& instance, ObservationList& observations) {
    std::size_t next = 0;
    for (const Hook* hook : Running().trackRuns)
        if (std::unique_ptr<Observation> observation = hook->ObserveTrackRun(instance);
            observation && next < observations.size())
            observations[next++] = std::move(observation);
}

void AfterEvent4(Instance& instance) {
    // Nothing is returned here, so no hook can keep a later one from being told.
    for (const Hook* hook : Running().afterEvent4)
        hook->MarkFastForward(instance);
}

void SyncVibrationFlag(Instance* instance) {
    if (!instance)
        return;
    for (const Hook* hook : Running().savedGameLoad)
        hook->ApplySettings(*instance);
}

bool SuppressInput(int slot, std::int32_t inputIndex) {
    const InputRequest request{Regs.worldA, Regs.codeBlock, CurrentCall(), inputIndex};
    // Slot 1 asks SuppressInputA and slot 2 asks SuppressInputB. The conditional binds more
    // loosely than the && in its last part, so for any other slot no hook is called and the result
    // is false.
    for (const Hook* hook : Running().inputs)
        if (slot == 1 ? hook->SuppressInputA(request) : slot == 2 && hook->SuppressInputB(request))
            return true;
    return false;
}

bool SkipWait(Instance* instance, const CodeBlock* running, float duration) {
    const WaitRequest request{instance, running, duration};
    // One hook that agrees is enough to skip the wait. A game without wait hooks gives false, and
    // the wait runs its normal course.
    for (const Hook* hook : Running().waits)
        if (hook->SkipWait(request))
            return true;
    return false;
}

std::optional<float> TransitionOverride(Instance* instance, std::int32_t kind, float duration) {
    const TransitionRequest request{instance, Regs.codeBlock, CurrentCall(), kind, duration};
    // Waits and transitions share one hook list, so a hook placed there is asked both questions.
    for (const Hook* hook : Running().waits)
        if (const std::optional<float> answer = hook->OverrideTransition(request))
            return answer;
    return std::nullopt;
}

} // namespace Engine::AI::Hooks
