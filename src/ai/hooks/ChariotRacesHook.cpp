/*
 * Answers one int read of the race script with 0 when the race it is running is the one picked in
 * the menus with variant 1. The menus' choice is held as a race key and the script's as an id, so
 * ChosenRaceId translates through the race table before the two are compared.
 */
#include "ai/hooks/ChariotRacesHook.h"

#include "ai/code/LoadedResources.h"
#include "ai/hooks/HookTerms.h"
#include "profiles/RaceRecords.h"

namespace Engine::AI::Hooks {
namespace {

// The race id of the race the menus chose; 0 when none is chosen.
std::uint32_t ChosenRaceId() {
    for (const Profiles::ChariotRace& race : Profiles::ChariotRaceTable)
        if (race.raceKey == Profiles::SelectedRace.raceKey)
            return race.id;
    return 0;
}

} // namespace

std::optional<ReadAnswer> CaldrethChariotRacesHook::OverrideRead(const ReadRequest& request) const {
    if (!Profiles::ChariotRacesAvailable || request.typeCode != IntCode ||
        !(request.call.In(20510) || request.call.In(20511)) || !request.instance ||
        !InstanceVariableAt(*request.instance, 0x26B6A32B, IntCode, request.offset))
        return std::nullopt;
    Instance* raceState = LoadedInstance(0xCC00008E);
    const std::uint8_t* raceId = raceState ? InstanceVariable(*raceState, 0xB4AFD3F9, IntCode) : nullptr;
    if (!raceId)
        return std::nullopt;
    const auto id = static_cast<std::uint32_t>(LoadInt(raceId));
    // The test for 0 must stay: ChosenRaceId also gives 0 when no table row matches, and two zeros
    // would otherwise count as the same race.
    if (id == 0 || id != ChosenRaceId() || Profiles::SelectedRace.variant != 1)
        return std::nullopt;
    return ReadAnswer{0, false};
}

} // namespace Engine::AI::Hooks
