// Game-wide state that scripts change: nested game-time freezes and the play-time count, the game's
// input reset, retiring a session world's objects, the menus' region, a loading phase, byte packing and
// the save group's small stack natives. None of them reads or resets the selection.
#include "ai/natives/gamestate/GameStateNativeRows.h"

#include "ai/machine/ValueTypes.h"
#include "ai/natives/Adapter.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/LoadHooks.h"
#include "input/ActionState.h"
#include "input/StepReplay.h"
#include "menus/Menus.h"
#include "profiles/PlayTime.h"
#include "world/containers/WorldSession.h"

#include <algorithm>
#include <array>

namespace Engine::AI::Natives {
namespace {

// The first game's region codes: a code's region follows from its place in this list.
constexpr std::array<std::int32_t, 42> FirstGameRegionCodes = {
    0,   11,  111, 112, 121, 131, 141, 151, 211, 212, 213, 221, 223, 222, 241, 242, 243, 244, 251, 252, 253,
    261, 312, 321, 322, 331, 341, 351, 352, 511, 513, 611, 614, 621, 721, 731, 761, 811, 812, 813, 814, 821,
};

std::int32_t BeginGameTimeFreeze() {
    Core::Clock::FreezeGameTime();
    return Core::Clock::Data().freezeDepth;
}

std::int32_t EndGameTimeFreeze() {
    return Core::Clock::UnfreezeGameTime();
}

// Every freeze ends at once and the play time counts from 0.
void ResetPlayTime() {
    Saves::RestorePlayTime(0);
}

void ClearMasks(Input::InputSnapshot& snapshot) {
    snapshot.held = 0;
    snapshot.pressed = 0;
    snapshot.released = 0;
}

// Rumble stops, the recorded input goes and no action reads as held, pressed or released until the
// devices are evaluated again.
void ResetInput(std::int32_t) {
    Input::ResetInputState();
    Input::ActionState& actions = Input::GlobalActionState();
    ClearMasks(actions.current);
    ClearMasks(actions.replay);
    ClearMasks(actions.stepBase);
}

void RetireWorldObjects(std::int32_t slot, std::int32_t mask) {
    if (slot >= 0)
        World::RetireSlotWorldObjects(static_cast<std::uint32_t>(slot), static_cast<std::uint32_t>(mask));
}

std::int32_t IsSixOrEight(Dropped, std::int32_t code) {
    return code == 6 || code == 8 ? 1 : 0;
}

std::int32_t ReplaceWithOne(Dropped) {
    return 1;
}

Math::Vec3 ReplaceWithZeroVector(Dropped) {
    return {0.0f, 0.0f, 0.0f};
}

void IgnoreTwoInts(std::int32_t, std::int32_t) {}

void SetMenuRegion(std::int32_t code) {
    const int game = Core::CurrentGame();
    if (game != 0) {
        const std::int32_t region = code & 63;
        Menu::Region() = region >= 1 && region <= (game == 1 ? 53 : 47) ? region : -1;
        return;
    }
    const auto* found = std::find(FirstGameRegionCodes.begin(), FirstGameRegionCodes.end(), code & 4095);
    if (found == FirstGameRegionCodes.end()) {
        Menu::Region() = -1;
        return;
    }
    const auto i = static_cast<int>(found - FirstGameRegionCodes.begin());
    Menu::Region() = i <= 1 ? i : i + 1;
}

void BeginLoadingPhase() {
    Core::LoadingScreen::Begin();
}

std::uint32_t LowByte(std::int32_t v) {
    return static_cast<std::uint32_t>(v) & 0xFFu;
}

std::int32_t Pack(std::uint32_t b0, std::uint32_t b1, std::uint32_t b2, std::int32_t b3) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(b3) << 24 | b2 << 16 | b1 << 8 | b0);
}

std::int32_t PackBytes(std::int32_t b0, std::int32_t b1, std::int32_t b2, std::int32_t b3) {
    return Pack(LowByte(b0), LowByte(b1), LowByte(b2), b3);
}

std::uint32_t ScaledByte(std::int32_t v, float scale) {
    return static_cast<std::uint32_t>(TruncToInt64OrZero(static_cast<float>(v) * scale)) & 0xFFu;
}

std::int32_t PackScaledBytes(std::int32_t b0, std::int32_t b1, std::int32_t b2, std::int32_t b3,
                             float scale) {
    return Pack(ScaledByte(b0, scale), ScaledByte(b1, scale), ScaledByte(b2, scale), b3);
}

constexpr NativeRow GameStateTable[] = {
    Row<BeginGameTimeFreeze>(7105), Row<EndGameTimeFreeze>(7106),       Row<ResetPlayTime>(7110),
    Row<ResetInput>(7012),          Row<RetireWorldObjects>(8010),      Row<IsSixOrEight>(6504),
    Row<ReplaceWithOne>(6508),      Row<SetMenuRegion>(16500),          Row<BeginLoadingPhase>(16501),
    Row<IgnoreTwoInts>(16502),      Row<ReplaceWithZeroVector>(16600),  Row<ReplaceWithZeroVector>(16601),
    Row<PackBytes>(15100),          Row<PackScaledBytes>(15108, Game2),
};

} // namespace

NativeRows GameStateRows() {
    return GameStateTable;
}

} // namespace Engine::AI::Natives
