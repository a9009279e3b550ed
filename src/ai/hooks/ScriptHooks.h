// Where the machine asks the per-game script hooks (ai/hooks/), with the hooks of each game at each
// point. Every point answers from the hooks of the running game, in their order; the first answer wins.
//
//   point                        Hollowmere          Vorthane                    Caldreth
//   int constants (kind 0)       combat end          -                           cutscene
//   int/float reads (kind 8)     -                   camera, one-hit kill        camera, cutscene,
//                                                                                one-hit kill, chariot races
//   vec3 elements (kind 9)       camera              -                           -
//   track runs                   -                   fast-forward                speed-kill tutorial
//   after event 4                -                   fast-forward                -
//   saved-game load              vibration           vibration                   vibration
//   input natives                -                   -                           debug shortcuts
//   wait and transition natives  -                   load transition             load transition
#pragma once

#include "ai/hooks/Hook.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace Engine::AI {
struct CodeBlock;
struct FunctionDescriptor;
struct Instance;
} // namespace Engine::AI

namespace Engine::AI::Hooks {

struct GameHooks {
    std::span<const Hook* const> constants;
    std::span<const Hook* const> reads;
    std::span<const Hook* const> elements;
    std::span<const Hook* const> trackRuns;
    std::span<const Hook* const> afterEvent4;
    std::span<const Hook* const> savedGameLoad;
    std::span<const Hook* const> inputs;
    std::span<const Hook* const> waits;
};
// The hooks of a game (0, 1, 2); no hooks for any other index.
const GameHooks& HooksOf(int game);

// Node kind 0, an int constant of the running code while a call is active: the value to push instead.
std::optional<std::int32_t> ConstantOverride(std::int32_t constant);
// Whether the running game's constant hooks watch constants in the given function (kept on its descriptor
// per game, as the watches never change while a game runs).
bool ConstantsWatchedIn(FunctionDescriptor& function);
// Node kind 8, a read of an int or float (type index) variable of the noted instance at an offset: the
// plain value to push instead of the reference.
std::optional<ReadAnswer> ReadOverride(Instance* noted, std::uint16_t typeIndex, std::uint32_t offset);
// Node kind 9, element `index` of the noted instance's vec3 array at an offset: the value to push instead.
std::optional<Vec3> ElementOverride(Instance* noted, std::uint32_t offset, std::int32_t index);

// The observations of one track run (at most one per hook of a game).
using ObservationList = std::array<std::unique_ptr<Observation>, 2>;
void GatherObservations(Instance& instance, ObservationList& observations);

// After event 4 was delivered to an object of the instance.
void AfterEvent4(Instance& instance);

// After a saved game's AI variables were restored into the world instance: the vibration setting into
// the scripts' switch. Nothing for null.
void SyncVibrationFlag(Instance* instance);

// The input natives: slot 1 or 2 of the game's input hooks for an input of the running script; true
// reports the input as not pressed.
bool SuppressInput(int slot, std::int32_t inputIndex);
// The wait native: true when the wait of the running code block goes on at once.
bool SkipWait(Instance* instance, const CodeBlock* running, float duration);
// The transition natives: the duration to use instead.
std::optional<float> TransitionOverride(Instance* instance, std::int32_t kind, float duration);

} // namespace Engine::AI::Hooks
