// Saved games of each game and campaign: the header inspected, the payload read, and the folder
// scanned; a failed read leaves the destination untouched.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "archive/CampaignOverlays.h"
#include "profiles/ProfileLayout.h"
#include "profiles/SaveFiles.h"

#include <algorithm>
#include <sstream>

namespace S = Engine::Saves;
using Karnwick::Fuzz::Check;

// Feeds the same bytes to the header reader as a stream, and to the inspection, folder scan and
// payload read through a scratch file. Game and campaign are set first because the expected
// payload size comes from the current layout.
KARNWICK_FUZZ_READER(save) {
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    Karnwick::Fuzz::SetGame(Karnwick::Fuzz::GameOfChoice(input.choice));
    vur::Archive::CurrentCampaign() = input.choice / 3 % 3;
    const std::filesystem::path path = Karnwick::Fuzz::WriteScratchFile("saves/Save7.SAV", input.data);

    std::istringstream stream(std::string(input.data.begin(), input.data.end()));
    S::SaveHeader header;
    (void)S::ReadSaveHeader(stream, header);
    (void)S::InspectSave(path);
    (void)S::ScanSaveArchive(path.parent_path());

    // One buffer of the largest payload size is reused between runs, so it must be refilled with
    // 0xCD each time before the read.
    static std::vector<std::uint8_t> destination(Engine::Profiles::LargestSavePayload);
    std::fill(destination.begin(), destination.end(), 0xCD);
    const std::uint64_t expected = Engine::Profiles::CurrentLayout().savePayloadSize;
    // The reader sees only the first `expected` bytes, yet the check below covers the whole
    // buffer, so a write past that span shows up as well.
    const int result = S::ReadSaveFile(path, std::span(destination).first(expected), expected);
    if (result != S::SaveRead)
        Check(std::all_of(destination.begin(), destination.end(), [](std::uint8_t b) { return b == 0xCD; }),
              "a failed read leaves the destination untouched");
    vur::Archive::CurrentCampaign() = 0;
    return 0;
}
