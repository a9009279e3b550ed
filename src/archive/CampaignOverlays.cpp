/*
 * Restores the archive's tables from their pristine copies and lays one campaign's overlay pack
 * over them. ApplyOverlays reads the pack through the restored FAT, has ParseOverlay turn it into
 * redirections and replacement payloads, and checks every redirection before changing data
 * offsets, resource sizes, the world list and the replaced resources. Starting from the pristine
 * tables keeps overlays from stacking when campaigns change. A failure at any check leaves the
 * restored tables without an overlay.
 */
#include "archive/CampaignOverlays.h"

#include "archive/MainArchive.h"
#include "archive/ResourceKeys.h"
#include "core/AppState.h"
#include "core/LittleEndian.h"
#include "core/Log.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace vur::Archive {
namespace {

using Engine::LoadU32;

// Initialised by position, so the values here and in the next record must follow the declaration
// order of CampaignRecord.
constexpr CampaignRecord Maelith{1,
                                 1,
                                 "Maelith",
                                 "Campaign.Maelith",
                                 "Campaign.Vorthane",
                                 0xFF5E0001u,
                                 {'M', 'L', 'H', '1'},
                                 0xFF5E0002u,
                                 0x2F004D33u,
                                 0xAC0011ECu,
                                 0xFF0E01F5u};
constexpr CampaignRecord Duskvane{2,
                                  2,
                                  "Duskvane",
                                  "Campaign.Duskvane",
                                  "Campaign.Caldreth",
                                  0xFF5E0011u,
                                  {'D', 'S', 'K', '1'},
                                  0xFF5E0012u,
                                  0x8F018226u,
                                  0x56000908u,
                                  0xFF0E0165u};

// Gives the FAT entries of key the data offset that target has in the restored FAT.
struct Redirection {
    std::uint32_t key = 0;
    std::uint32_t target = 0;
};

// May be partly filled when ParseOverlay fails, so its contents count only after it returns true.
struct ParsedOverlay {
    std::vector<Redirection> redirections;
    std::unordered_map<std::uint32_t, std::vector<std::uint8_t>> replacements;
};

// The whole pack is checked here; nothing of the archive changes.
bool ParseOverlay(const CampaignRecord& campaign, const std::vector<std::uint8_t>& bytes,
                  ParsedOverlay& out) {
    const std::size_t length = bytes.size();
    std::size_t offset = 0;
    bool first = true;
    while (offset < length) {
        // Bounds are tested by subtracting from what is left, which cannot underflow because the
        // loop keeps offset below length; adding sizes to offset first could overflow.
        if (length - offset < PackRecordHeaderSize)
            return false;
        const std::uint8_t* header = bytes.data() + offset;
        const std::uint64_t size = LoadU32(header);
        const std::uint32_t key = LoadU32(header + 8);
        if (LoadU32(header + 4) != PackRecordMarker)
            return false;
        const std::size_t payloadOffset = offset + PackRecordHeaderSize;
        if (size > length - payloadOffset)
            return false;
        const std::uint8_t* payload = bytes.data() + payloadOffset;
        offset = payloadOffset + static_cast<std::size_t>(size);
        if (first) {
            first = false;
            // The first record must carry the pack's own key. The size test comes before memcmp so
            // that the 4 magic bytes and the count word are known to be inside the payload.
            if (key != campaign.overlayPackKey || size < 8 ||
                std::memcmp(payload, campaign.overlayMagic, 4) != 0)
                return false;
            const std::uint64_t count = LoadU32(payload + 4);
            // The payload must be exactly the 8 leading bytes plus one key and target pair of 8
            // bytes per redirection: a count of 3 needs 32 bytes, with pairs at 8, 16 and 24. The
            // 64-bit count keeps the product from wrapping, and the match bounds the reserve below
            // by the pack's real size.
            if (size != 8 + 8 * count)
                return false;
            out.redirections.reserve(static_cast<std::size_t>(count));
            for (std::uint64_t i = 0; i < count; ++i)
                out.redirections.push_back({LoadU32(payload + 8 + 8 * i), LoadU32(payload + 12 + 8 * i)});
            continue;
        }
        // offset is already past this record's payload, so equality means that nothing follows the
        // end record.
        if (key == PackEndKey)
            return offset == length;
        // emplace refuses a key that is already there, so a pack that replaces the same resource
        // twice is rejected.
        if (!out.replacements.emplace(key, std::vector<std::uint8_t>(payload, payload + size)).second)
            return false;
    }
    return false; // ended without its end record
}

bool FailMissingOrInvalid(const CampaignRecord& campaign) {
    Engine::Log::ErrorFormatted("%s is missing or invalid in %s", campaign.name, MainArchiveFileName());
    return false;
}

} // namespace

// The records have static storage, so the returned pointer stays valid for the whole run.
const CampaignRecord* FindCampaign(std::uint32_t campaign) {
    switch (campaign) {
    case 1:
        return &Maelith;
    case 2:
        return &Duskvane;
    default:
        return nullptr;
    }
}

// Starts at 0, which FindCampaign maps to no campaign. ApplyOverlays neither reads nor updates it.
std::uint32_t& CurrentCampaign() {
    static std::uint32_t campaign = 0;
    return campaign;
}

bool ApplyOverlays(std::uint32_t campaignId) {
    BigFile* archive = MainArchive().get();
    const PristineTableSet& pristine = PristineTables();
    // Without an archive the other tables are still restored. This must come before the pack is
    // looked up, so that an earlier overlay's redirections cannot affect the look-up.
    if (archive)
        archive->MutableFat() = pristine.fat;
    ResourceSizes() = pristine.sizes;
    WorldList() = pristine.worldList;
    ReplacedResources().clear();

    const CampaignRecord* campaign = FindCampaign(campaignId);
    // An id without a record counts as success: passing 0 is how an overlay is removed.
    if (!campaign)
        return true;
    if (!archive || campaign->gameIndex != Engine::Core::CurrentGame() ||
        !archive->Contains(campaign->overlayPackKey))
        return FailMissingOrInvalid(*campaign);
    std::vector<std::uint8_t> bytes;
    if (!archive->ReadEntry(campaign->overlayPackKey, bytes) || bytes.empty())
        return FailMissingOrInvalid(*campaign);
    ParsedOverlay overlay;
    if (!ParseOverlay(*campaign, bytes, overlay))
        return FailMissingOrInvalid(*campaign);

    // Every redirection is checked against the restored FAT before anything changes.
    for (const Redirection& r : overlay.redirections) {
        if (!archive->Contains(r.key) || !archive->Contains(r.target)) {
            const std::string detail =
                Engine::Log::Format("missing redirected FAT key %08X -> %08X", r.key, r.target);
            Engine::Log::ErrorFormatted("Invalid %s overlay: %s", campaign->name, detail.c_str());
            return false;
        }
    }

    // Targets come from the restored FAT, so a target that is redirected itself still gives its own
    // pristine data.
    std::vector<FatEntry>& fat = archive->MutableFat();
    // Offsets are all collected before the first write. Take A, B and C at 100, 200 and 300 with B
    // redirected to C, then A to B: the list is 300, 200, so A ends at 200. Resolving inside the
    // write loop would give A 300.
    std::vector<std::uint32_t> targetOffsets;
    targetOffsets.reserve(overlay.redirections.size());
    for (const Redirection& r : overlay.redirections)
        targetOffsets.push_back(archive->ResolveKey(r.target));
    for (std::size_t i = 0; i < overlay.redirections.size(); ++i) {
        const std::uint32_t key = overlay.redirections[i].key;
        auto it = std::lower_bound(fat.begin(), fat.end(), key,
                                   [](const FatEntry& e, std::uint32_t k) { return e.key < k; });
        // Entries sharing the key are all rewritten. Only offsets change, so the FAT stays sorted
        // for Find.
        for (; it != fat.end() && it->key == key; ++it)
            it->dataOffset = targetOffsets[i];
    }

    std::vector<ResourceSizeEntry>& sizes = ResourceSizes();
    for (const Redirection& r : overlay.redirections) {
        const auto size = static_cast<std::uint32_t>(ResourceSize(r.target));
        // Searched afresh for each redirection because an insert can invalidate iterators.
        // Inserting at the lower bound keeps the table sorted for the next search.
        auto it = std::lower_bound(sizes.begin(), sizes.end(), r.key,
                                   [](const ResourceSizeEntry& e, std::uint32_t k) { return e.key < k; });
        if (it != sizes.end() && it->key == r.key)
            it->size = size;
        else
            sizes.insert(it, {r.key, size});
    }

    WorldListTable& worlds = WorldList();
    for (auto it = worlds.begin(); it != worlds.end();) {
        // Only the world's key is normalized, so a redirection matches only if the pack stores its
        // key in normalized form.
        const std::uint32_t folded = Engine::Resource::NormalizeKey(it->first);
        const bool redirected = std::any_of(overlay.redirections.begin(), overlay.redirections.end(),
                                            [&](const Redirection& r) { return r.key == folded; });
        it = redirected ? worlds.erase(it) : std::next(it);
    }

    // The replacements are moved out here, so the log line takes their count from the destination.
    ReplacedResources() = std::move(overlay.replacements);
    Engine::Log::InfoFormattedSize("%s: %zu redirected packs, %zu replaced resources", campaign->name,
                                   overlay.redirections.size(), ReplacedResources().size());
    return true;
}

} // namespace vur::Archive
