/*
 * Picks the constants for profile and save files from fixed tables, by game index and campaign id.
 * The overloads fill in the current game and campaign at call time and cache nothing, so a switch
 * takes effect at the next call. The alternative campaign is a separate lookup that also depends
 * on the mounted archive.
 */
#include "profiles/ProfileLayout.h"

#include "archive/CampaignOverlays.h"
#include "core/AppState.h"
#include "profiles/MainArchiveAccess.h"

namespace Engine::Profiles {
namespace {

// The save format word: bytes of saved AI variables, and 8 or 5 above them.
constexpr std::uint32_t Format(std::uint32_t variableBytes, std::uint32_t high) {
    // Format(152, 8) gives 0x00080098. The byte count must stay below 65536, or it would run into
    // the high half.
    return variableBytes | high << 16;
}

// clang-format off
// payload size, progress words, world-state offset, format word, location limit, progress version;
// folder, profile tag, save magic, ending savepoints.
constexpr ProfileLayout Hollowmere{36220, 0, 220, Format(200, 5), 42, 0,
                                   "Profiles", "VUR4", "SAV4", {52, 53}};
constexpr ProfileLayout Vorthane{51740, 4, 140, Format(100, 8), 53, 0x0100,
                                 "VURVTHProfiles", "VUR4", "SAV4", {52, 53}};
constexpr ProfileLayout Maelith{51740, 4, 140, Format(100, 8), 63, 0x0100,
                                "VURMaelithProfiles", "KML4", "MQX4", {52, 63}};
// Payload size and world-state offset both lie 64 above Vorthane's: three more words (12 bytes)
// plus 52 more variable bytes. A payload above 51804 would need LargestSavePayload raised.
constexpr ProfileLayout Caldreth{51804, 7, 204, Format(152, 8), 47, 0x0101,
                                 "VUR3Profiles", "VUR4", "SAV4", {52, 53}};
constexpr ProfileLayout Duskvane{51804, 7, 204, Format(152, 8), 47, 0x0101,
                                 "VURDuskvaneProfiles", "KDW4", "DKX4", {52, 53}};
// clang-format on

} // namespace

const ProfileLayout& LayoutFor(int game, int campaign) {
    if (game == 0)
        return Hollowmere;
    if (game == 2)
        return campaign == 2 ? Duskvane : Caldreth;
    return campaign == 1 ? Maelith : Vorthane;
}

const ProfileLayout& LayoutFor(int campaign) {
    return LayoutFor(Core::CurrentGame(), campaign);
}

int CurrentCampaignId() {
    return static_cast<int>(vur::Archive::CurrentCampaign());
}

const ProfileLayout& CurrentLayout() {
    return LayoutFor(CurrentCampaignId());
}

const vur::Archive::CampaignRecord* OtherCampaign() {
    const int game = Core::CurrentGame();
    for (const std::uint32_t id : {1u, 2u}) {
        const vur::Archive::CampaignRecord* record = vur::Archive::FindCampaign(id);
        if (record == nullptr || record->gameIndex != game)
            continue;
        // The first record of the current game decides: if its overlay is not mounted, the result
        // is null and no further id is tried.
        return MountedArchiveContains(record->overlayPackKey) ? record : nullptr;
    }
    return nullptr;
}

} // namespace Engine::Profiles
