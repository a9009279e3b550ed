#include "profiles/ProfileLayout.h"

#include "archive/CampaignOverlays.h"
#include "core/AppState.h"
#include "profiles/MainArchiveAccess.h"

namespace Engine::Profiles {
namespace {

constexpr ProfileLayout Hollowmere{36220, 0,          220,    200u | 5u << 16, 42,
                                   0,     "Profiles", "VUR4", "SAV4",          {52, 53}};
constexpr ProfileLayout Vorthane{51740,  4,      140,     100u | 8u << 16, 53, 0x0100, "VURVTHProfiles",
                                 "VUR4", "SAV4", {52, 53}};
constexpr ProfileLayout Maelith{51740,  4,      140,     100u | 8u << 16, 63, 0x0100, "VURMaelithProfiles",
                                "KML4", "MQX4", {52, 63}};
constexpr ProfileLayout Caldreth{51804,          7,      204,    152u | 8u << 16, 47, 0x0101,
                                 "VUR3Profiles", "VUR4", "SAV4", {52, 53}};
constexpr ProfileLayout Duskvane{51804,  7,      204,     152u | 8u << 16, 47, 0x0101, "VURDuskvaneProfiles",
                                 "KDW4", "DKX4", {52, 53}};

constexpr CampaignRecord Campaigns[] = {
    {1, 1, "Maelith", 0xFF5E0001},
    {2, 2, "Duskvane", 0xFF5E0011},
};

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

std::optional<CampaignRecord> OtherCampaign() {
    const int game = Core::CurrentGame();
    for (const CampaignRecord& record : Campaigns) {
        if (static_cast<int>(record.gameIndex) != game)
            continue;
        if (MountedArchiveContains(record.overlayKey))
            return record;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace Engine::Profiles
