// Audio archive indexes: the input is a ".FAT" read over a ".BIG" whose size the choice byte sets
// (choice * 97 bytes). A read either fails, leaving the archive as it was, or gives extents inside the
// BIG that are found by their own names.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "audio/assets/Archive.h"

#include <optional>

KARNWICK_FUZZ_READER(audio_fat) {
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    const std::filesystem::path fat = Karnwick::Fuzz::WriteScratchFile("fuzz.FAT", input.data);
    const std::vector<std::uint8_t> big(std::size_t{input.choice} * 97, 0x5A);
    // The BIG is written again only when its size changes.
    static std::optional<std::size_t> written;
    static std::filesystem::path bigPath;
    if (written != big.size()) {
        bigPath = Karnwick::Fuzz::WriteScratchFile("fuzz.BIG", big);
        written = big.size();
    }

    Engine::Audio::Assets::Archive archive;
    std::string error;
    if (!Engine::Audio::Assets::ReadArchiveIndex(archive, fat, bigPath, error)) {
        Karnwick::Fuzz::Check(!error.empty() && archive.Entries().empty(),
                              "a failed index read changes nothing");
        return 0;
    }
    for (const auto& [name, extent] : archive.Entries()) {
        Karnwick::Fuzz::Check(extent.file && extent.file->size == big.size(), "extents share the BIG");
        Karnwick::Fuzz::Check(extent.offset <= big.size() && extent.size <= big.size() - extent.offset,
                              "an extent lies inside the BIG");
        const auto found = archive.Find(name);
        Karnwick::Fuzz::Check(found && found->offset == extent.offset, "a name finds its own extent");
    }
    return 0;
}
