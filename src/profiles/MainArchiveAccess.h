// The profile code's narrow view of the game's main archive: whether the mounted archive holds a key,
// and a directory opened from the archive file for the start-up inspections. By default the directory
// is read with the BIG reader, block chains are decoded by the archive code and the mounted main
// archive answers for its keys. Tests put their own archive in place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Engine::Profiles {

// One entry as stored: its size word (bit 31 the link flag, bits 0 to 30 the stored length) and the
// stored bytes, without decompression.
struct StoredArchiveEntry {
    std::uint32_t sizeWord = 0;
    std::vector<std::uint8_t> bytes;
};

// The directory of an archive file opened for inspection.
class ArchiveDirectory {
public:
    virtual ~ArchiveDirectory() = default;
    virtual bool Empty() const = 0;
    virtual bool Contains(std::uint32_t key) const = 0;
    // The entry of a key: its size word, and its stored bytes when the stored length is at most
    // maxBytes (no bytes otherwise). nullopt when the key is absent or the entry cannot be read.
    virtual std::optional<StoredArchiveEntry> ReadStored(std::uint32_t key, std::size_t maxBytes) = 0;
};

enum class ArchiveOpenResult { Opened, OpenFailed, DirectoryFailed };

struct MainArchiveAccess {
    // Opens the archive file and reads its directory. DirectoryFailed fills the reader's error text.
    std::function<ArchiveOpenResult(const std::filesystem::path& file, std::unique_ptr<ArchiveDirectory>& out,
                                    std::string& error)>
        openDirectory;
    // Whether the mounted main archive holds a key (false while none is mounted).
    std::function<bool(std::uint32_t key)> mountedContains;
    // Validates and decompresses a block chain whose total raw size is at most maxRawSize.
    std::function<std::optional<std::vector<std::uint8_t>>(std::span<const std::uint8_t> chain,
                                                           std::size_t maxRawSize)>
        decodeBlockChain;
};

// The process-wide access record (main thread only).
MainArchiveAccess& ArchiveAccess();
// Puts the BIG reader back in place and forgets the mounted archive.
void ResetArchiveAccess();

bool MountedArchiveContains(std::uint32_t key);

} // namespace Engine::Profiles
