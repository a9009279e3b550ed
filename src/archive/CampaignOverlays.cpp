#include "archive/CampaignOverlays.h"

namespace vur::Archive {

// Interim forms until the campaign overlays land: the records name their games; no overlay applies.
const CampaignRecord* FindCampaign(std::uint32_t campaign) {
    static const CampaignRecord maelith{1, 0};
    static const CampaignRecord duskvane{2, 0};
    if (campaign == 1)
        return &maelith;
    if (campaign == 2)
        return &duskvane;
    return nullptr;
}

std::uint32_t& CurrentCampaign() {
    static std::uint32_t campaign = 0;
    return campaign;
}

bool ApplyOverlays(std::uint32_t campaign) {
    return campaign == 0;
}

} // namespace vur::Archive
