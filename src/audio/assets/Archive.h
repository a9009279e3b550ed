// An audio archive: the index of a ".FAT" file over its ".BIG" data file, a map from normalised name to
// the extent of that file inside the BIG. Built once by ReadArchiveIndex, then only read.
#pragma once

#include "audio/assets/Extent.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Engine::Audio::Assets {

class Archive {
public:
    using Map = std::map<std::string, Extent>;

    // The extent of the name (normalised first).
    std::optional<Extent> Find(std::string_view name) const;
    const Map& Entries() const { return entries_; }

private:
    friend bool ReadArchiveIndex(Archive&, const std::filesystem::path&, const std::filesystem::path&,
                                 std::string&);
    Map entries_;
};

// The largest ".FAT" that is read.
inline constexpr std::uint64_t MaxArchiveIndexBytes = 0x2000000;

// Reads the FAT at fat over the BIG at big into the archive, replacing its map. On failure the archive is
// left as it was and error holds the reason.
bool ReadArchiveIndex(Archive& archive, const std::filesystem::path& fat, const std::filesystem::path& big,
                      std::string& error);

} // namespace Engine::Audio::Assets
