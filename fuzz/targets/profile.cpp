// "Profile.DAT" of each game and campaign: read for its unlock words, parsed and written back byte for
// byte, and rewritten by a progress save, which must keep every other chunk as it was.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "archive/CampaignOverlays.h"
#include "core/Files.h"
#include "profiles/ProfileFile.h"
#include "profiles/ProfileLayout.h"
#include "profiles/ProfileList.h"

#include <algorithm>

namespace P = Engine::Profiles;
using Karnwick::Fuzz::Check;

namespace {

// The chunks keep their archive order, which matters because SameChunks compares position by
// position.
std::vector<P::ProfileChunk> OtherChunks(const P::ProfileArchive& archive) {
    std::vector<P::ProfileChunk> chunks;
    std::copy_if(archive.chunks.begin(), archive.chunks.end(), std::back_inserter(chunks),
                 [](const P::ProfileChunk& chunk) { return chunk.id != P::ProgressChunkId; });
    return chunks;
}

// With both end iterators given, lists of different length compare unequal instead of reading past
// the shorter one.
bool SameChunks(const std::vector<P::ProfileChunk>& a, const std::vector<P::ProfileChunk>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.id == y.id && x.crc == y.crc && x.payload == y.payload;
    });
}

} // namespace

// Parses the input from memory first, so that `archive` still describes the original bytes after
// the save has rewritten the file. The save runs for invalid profiles too, but its outcome is
// checked only when the input parsed.
KARNWICK_FUZZ_READER(profile) {
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    Karnwick::Fuzz::SetGame(Karnwick::Fuzz::GameOfChoice(input.choice));
    // Dividing by 3 first varies the campaign apart from choice % 3: choice 7 gives 7 / 3 = 2,
    // campaign 2.
    vur::Archive::CurrentCampaign() = input.choice / 3 % 3;
    const std::filesystem::path path = Karnwick::Fuzz::WriteScratchFile("Profile.DAT", input.data);

    (void)P::ReadProfileFile(path);
    const P::ProfileArchive archive = P::ParseProfileArchive(input.data);
    if (archive.valid) {
        const P::Bytes written = P::SerializeProfileArchive(archive);
        Check(std::equal(written.begin(), written.end(), input.data.begin(), input.data.end()),
              "a parsed profile writes back byte for byte");
    }

    // SaveProgress takes no path, so the scratch file has to be the active profile before it is
    // called, and is deactivated before the file is read back.
    P::SetActiveProfile("fuzz", path, 0);
    P::SaveProgress(P::UnlockWords{1, 2, 3, 4, 5, 6, 7});
    P::DeactivateProfile();
    if (archive.valid) {
        const std::optional<std::string> now = Engine::Files::ReadWholeFile(path);
        Check(now.has_value(), "the profile is still there");
        const P::ProfileArchive saved =
            P::ParseProfileArchive({reinterpret_cast<const std::uint8_t*>(now->data()), now->size()});
        Check(saved.valid, "a saved profile parses");
        // The progress chunk is left out on both sides since the save replaces it; the rest must
        // match in id, crc, payload and order.
        Check(SameChunks(OtherChunks(saved), OtherChunks(archive)), "a progress save keeps the other chunks");
    }
    // The campaign is global state, so it is put back to 0 for whatever runs next.
    vur::Archive::CurrentCampaign() = 0;
    return 0;
}
