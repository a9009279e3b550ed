// The alternative campaigns of the second and third games, applied as overlays of the main archive.
#pragma once

#include <cstdint>

namespace vur::Archive {

struct CampaignRecord {
    int gameIndex = 0;
    std::uint32_t overlayPackKey = 0;
};

// The record of campaign 1 (Maelith) or 2 (Duskvane); null for any other id.
const CampaignRecord* FindCampaign(std::uint32_t campaign);
// 0 the game's own campaign, 1 Maelith, 2 Duskvane.
std::uint32_t& CurrentCampaign();
// Restores the pristine tables and applies the campaign's overlay; true for campaign 0 or when applied.
bool ApplyOverlays(std::uint32_t campaign);

} // namespace vur::Archive
