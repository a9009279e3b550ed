// The per-game and per-campaign profile layout: where profiles live, how their files are tagged and
// how big a save payload is.
#pragma once

#include <cstdint>
#include <string_view>

namespace vur::Archive {
struct CampaignRecord;
}

namespace Engine::Profiles {

struct ProfileLayout {
    std::uint64_t savePayloadSize;   // exact payload size of a save file
    std::uint64_t progressWordCount; // unlock words in the progress chunk and the save payload (7, 4 or 0)
    std::uint64_t worldStateOffset;  // payload offset of the persistent-state table
    std::uint32_t saveFormatWord;    // low 16 bits: bytes of saved AI variables; high 16 bits: 8 or 5
    std::uint32_t saveLocationLimit; // highest location number a save header records
    std::uint16_t progressVersion;   // 0x0101 (seven words), 0x0100 (four words) or 0
    std::string_view folderName;     // profile root, relative to the working folder
    std::string_view profileTag;     // first 4 bytes of "Profile.DAT"
    std::string_view saveMagic;      // first 4 bytes of a save file
    std::int32_t endingCommands[2];  // the two ending savepoint numbers the menus compare against
};

// The largest payload of all layouts; the save buffer's size.
inline constexpr std::uint64_t LargestSavePayload = 51804;

// The layout of a campaign of the current game: game 0 ignores the campaign, game 2 knows campaign 2,
// every other game index campaign 1.
const ProfileLayout& LayoutFor(int campaign);
const ProfileLayout& LayoutFor(int game, int campaign);
// LayoutFor the current campaign.
const ProfileLayout& CurrentLayout();
// The campaign in use (kept with the campaign overlays).
int CurrentCampaignId();

// The current game's alternative campaign when the mounted main archive carries its overlay; null
// otherwise (whatever the current campaign).
const vur::Archive::CampaignRecord* OtherCampaign();

} // namespace Engine::Profiles
