// Text groups: the list of an archive's start world key (and the fallback list) loaded with its items,
// their offsets and strings, every string looked up, loaded again, released and purged. The
// text language comes from the choice byte; in the third game a key's string package is the entry of the
// key with bit 30 flipped.
#include "FuzzSupport.h"
#include "Reader.h"
#include "archive/BigFile.h"
#include "core/strings/TextLanguageOrdinal.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"
#include "resources/TextGroups.h"
#include "support/ResourceState.h"

#include <algorithm>

namespace R = Engine::Resource;

namespace {

vur::Archive::BigFile* packageArchive = nullptr;

constexpr std::uint32_t PackageKey(std::uint32_t key) {
    return key ^ 0x40000000u;
}

bool HasStringPackage(std::uint32_t key) {
    return packageArchive && packageArchive->Contains(PackageKey(key));
}

bool LoadStringPackage(std::uint32_t key, std::vector<std::uint8_t>& text, std::uint32_t& count) {
    if (!packageArchive || !packageArchive->ReadEntry(PackageKey(key), text))
        return false;
    count = static_cast<std::uint32_t>(std::count(text.begin(), text.end(), std::uint8_t{0}));
    return true;
}

void LookUpEveryString(const R::GameResourceLoader& loader, std::uint32_t key) {
    for (std::uint32_t index = 0; index < 64; ++index)
        (void)loader.FindString(key, index);
}

} // namespace

KARNWICK_FUZZ_READER(text_groups) {
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    Karnwick::Testing::ResetResourceState(Karnwick::Fuzz::GameOfChoice(input.choice));
    Engine::Text::CurrentTextLanguageOrdinal() = input.choice / 3 % 6;
    R::InstalledTextServices() = {};
    R::InstalledTextServices().hasStringPackage = HasStringPackage;
    R::InstalledTextServices().loadStringPackage = LoadStringPackage;

    const std::filesystem::path path = Karnwick::Fuzz::WriteScratchFile("text.bf", input.data);
    vur::Archive::BigFile archive;
    std::string error;
    if (archive.Open(path, error)) {
        packageArchive = &archive;
        auto loader = std::make_unique<R::GameResourceLoader>(&archive);
        const std::uint32_t listKey = archive.GetHeader().startWorldKey;
        loader->LoadTextureGroup(listKey);
        std::vector<std::uint32_t> keys;
        for (const vur::Archive::FatEntry& entry : archive.Fat())
            if (keys.size() < 32)
                keys.push_back(entry.key);
        for (std::uint32_t key : keys)
            LookUpEveryString(*loader, key);
        loader->LoadTextureGroup(listKey);
        loader->ReleaseTextGroups(false);
        for (std::uint32_t key : keys)
            LookUpEveryString(*loader, key);
        loader->LoadLanguageTextGroup(listKey);
        loader->ReleaseTextGroups(true);
        loader->Purge();
        loader.reset();
        packageArchive = nullptr;
    }
    R::InstalledTextServices() = {};
    Engine::Text::CurrentTextLanguageOrdinal() = 0;
    Karnwick::Testing::ResetResourceState(0);
    return 0;
}
