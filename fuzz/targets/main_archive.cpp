// The main archive of each game and campaign: mounted with its resource-size table, world list and
// campaign overlay, its level list read, the other campaigns' overlays applied, and the packs of its
// keys rebuilt with their replacements.
#include "FuzzSupport.h"
#include "Reader.h"
#include "archive/BigFile.h"
#include "archive/CampaignOverlays.h"
#include "archive/MainArchive.h"
#include "support/ResourceState.h"

namespace A = vur::Archive;

KARNWICK_FUZZ_READER(main_archive) {
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    const int game = Karnwick::Fuzz::GameOfChoice(input.choice);
    Karnwick::Testing::ResetResourceState(game);
    A::CurrentCampaign() = input.choice / 3 % 3;
    Karnwick::Fuzz::WriteScratchFile(A::MainArchiveFileName(), input.data);

    if (A::MountMainArchive()) {
        (void)A::ReadLevelList();
        (void)A::ApplyOverlays(input.choice / 9 % 3);
        std::vector<std::uint32_t> keys;
        for (const A::FatEntry& entry : A::MainArchive()->Fat())
            if (keys.size() < 16)
                keys.push_back(entry.key);
        for (std::uint32_t key : keys) {
            (void)A::ReadPackRecords(key);
            (void)A::ResourceSize(key);
            (void)A::FindWorldListEntry(key);
        }
        (void)A::ReadResourceSizeMap(*A::MainArchive());
    }
    Karnwick::Testing::ResetResourceState(0);
    return 0;
}
