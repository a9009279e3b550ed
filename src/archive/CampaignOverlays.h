// The alternative campaigns of the second and third games (Maelith, Duskvane), each an overlay pack
// inside the main archive that redirects keys to other entries and replaces further resources.
//
// Overlay pack (a resource pack, archive/ResourcePack.h): first the directory record, keyed by the
// overlay key, payload {magic, u32 count t, t x {u32 key, u32 target key}} of exactly 8 + 8t bytes; then
// replacement records (key = the resource, payload = its new content); last the end record (key
// 0x0FF7C0DE), which ends exactly at the end of the pack.
#pragma once

#include <cstdint>

namespace vur::Archive {

struct CampaignRecord {
    std::uint32_t campaignId = 0;
    int gameIndex = 0;
    const char* name = "";
    const char* textKey = "";
    const char* ownCampaignTextKey = "";
    std::uint32_t overlayPackKey = 0;
    char overlayMagic[4] = {};
    std::uint32_t logoTexturePackKey = 0;
    std::uint32_t logoTextureKey = 0;
    std::uint32_t ownLogoTextureKey = 0;
    std::uint32_t ownLogoTexturePackKey = 0;
};

// The record of campaign 1 (Maelith) or 2 (Duskvane); null for any other id.
const CampaignRecord* FindCampaign(std::uint32_t campaign);
// 0 the game's own campaign, 1 Maelith, 2 Duskvane (kept by the shell; changed after ApplyOverlays
// succeeded).
std::uint32_t& CurrentCampaign();

// Restores the pristine tables, then applies the campaign's overlay; true for campaign 0 or when the
// overlay was applied. The overlay is checked whole before anything changes: on failure the archive is
// left pristine (the game's own campaign) with no replaced resources.
bool ApplyOverlays(std::uint32_t campaign);

} // namespace vur::Archive
