/*
 * Connects the profile code to the archive code through a record of replaceable functions. The
 * default record opens an archive file into a directory object that keeps the file open, looks
 * keys up in its sorted table and reads stored entries on demand. Decoding a block chain is a
 * separate step on bytes already read, and the question about mounted keys goes to the archive
 * code.
 */
#include "profiles/MainArchiveAccess.h"

#include <algorithm>

#include "archive/BigFile.h"
#include "archive/BlockChain.h"
#include "archive/MainArchive.h"
#include "core/Files.h"

namespace Engine::Profiles {
namespace {

// The directory of an archive file read with the BIG reader; entries are read from the same file.
class BigArchiveDirectory : public ArchiveDirectory {
public:
    Files::InputFile file;
    vur::Archive::BigFile::Header header;
    // Must be in ascending key order, because Find searches it by halving.
    std::vector<vur::Archive::FatEntry> fat;

    bool Empty() const override { return fat.empty(); }
    bool Contains(std::uint32_t key) const override { return Find(key) != nullptr; }
    std::optional<StoredArchiveEntry> ReadStored(std::uint32_t key, std::size_t maxBytes) override {
        const vur::Archive::FatEntry* entry = Find(key);
        if (entry == nullptr || !file.Seek(entry->dataOffset))
            return std::nullopt;
        std::uint8_t word[4];
        if (file.Read(word, 4) != 4)
            return std::nullopt;
        StoredArchiveEntry stored;
        // The size word is little-endian. Bytes 10 00 00 80 give 0x80000010: the link flag is set
        // and the length is 16.
        stored.sizeWord = static_cast<std::uint32_t>(word[0]) | static_cast<std::uint32_t>(word[1]) << 8 |
                          static_cast<std::uint32_t>(word[2]) << 16 |
                          static_cast<std::uint32_t>(word[3]) << 24;
        const std::uint32_t length = stored.sizeWord & ~vur::Archive::LinkFlag;
        // An oversized entry still returns its size word, with no bytes, so the caller can tell it
        // from an absent key. The test comes before the resize, so the limit also bounds the
        // allocation.
        if (length > maxBytes)
            return stored;
        stored.bytes.resize(length);
        if (file.Read(stored.bytes.data(), length) != length)
            return std::nullopt;
        return stored;
    }

private:
    const vur::Archive::FatEntry* Find(std::uint32_t key) const {
        const auto at =
            std::lower_bound(fat.begin(), fat.end(), key,
                             [](const vur::Archive::FatEntry& e, std::uint32_t k) { return e.key < k; });
        // lower_bound yields the first key not below the wanted one, which may be a different key
        // or the end.
        return (at != fat.end() && at->key == key) ? &*at : nullptr;
    }
};

ArchiveOpenResult OpenBigDirectory(const std::filesystem::path& path, std::unique_ptr<ArchiveDirectory>& out,
                                   std::string& error) {
    auto directory = std::make_unique<BigArchiveDirectory>();
    if (!directory->file.Open(path) || !directory->file.Seek(0))
        return ArchiveOpenResult::OpenFailed;
    if (!vur::Archive::ReadBigDirectory(directory->file, directory->header, directory->fat, error))
        return ArchiveOpenResult::DirectoryFailed;
    // The caller's pointer is replaced only on success; the failure returns above leave it as it
    // was.
    out = std::move(directory);
    return ArchiveOpenResult::Opened;
}

std::optional<std::vector<std::uint8_t>> DecodeBlockChain(std::span<const std::uint8_t> chain,
                                                          std::size_t maxRawSize) {
    // The scan finds the total raw size first, so a chain over the limit is refused before it is
    // decompressed.
    const vur::Archive::BlockChainScan scan = vur::Archive::ScanBlockChain(chain.data(), chain.size());
    if (!scan.valid || scan.totalRawSize > maxRawSize)
        return std::nullopt;
    std::vector<std::uint8_t> content;
    if (!vur::Archive::DecompressBlockChain(chain.data(), chain.size(), content))
        return std::nullopt;
    return content;
}

MainArchiveAccess DefaultAccess() {
    MainArchiveAccess access;
    access.openDirectory = OpenBigDirectory;
    access.decodeBlockChain = DecodeBlockChain;
    access.mountedContains = vur::Archive::MainArchiveContains;
    return access;
}

} // namespace

MainArchiveAccess& ArchiveAccess() {
    // Built on first use, so it is ready even when called during static initialisation.
    static MainArchiveAccess access = DefaultAccess();
    return access;
}

void ResetArchiveAccess() {
    // Assigns into the same record, so references obtained earlier stay valid and see the
    // defaults.
    ArchiveAccess() = DefaultAccess();
}

bool MountedArchiveContains(std::uint32_t key) {
    const MainArchiveAccess& access = ArchiveAccess();
    // An unset function answers false; calling an empty std::function would throw.
    return access.mountedContains && access.mountedContains(key);
}

} // namespace Engine::Profiles
