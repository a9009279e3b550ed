#include "archive/GameDetection.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>
#include <string>

namespace vur::Archive {

// Interim copy until the archive's own detection lands: the same rules and messages.

int GameForArchiveVersion(const std::filesystem::path& archive, std::uint32_t version) {
    if (version == 37)
        return 0;
    if (version == 38) {
        std::string name = archive.filename().string();
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return name == "vur3.bf" ? 2 : 1;
    }
    throw std::runtime_error("Cannot detect the game: unsupported " + archive.filename().string() + " version " +
                             std::to_string(version) + " (expected 37 or 38).");
}

int DetectGame(const std::filesystem::path& folder) {
    const std::filesystem::file_status status = std::filesystem::status(folder / "vur3.bf");
    if (std::filesystem::is_regular_file(status))
        return 2;

    const std::filesystem::path tovrin = folder / "tovrin.bf";
    std::ifstream file(tovrin, std::ios::binary);
    if (!file)
        throw std::runtime_error("Cannot detect the game: expected vur3.bf or a readable tovrin.bf in " +
                                 folder.string());
    unsigned char header[8] = {};
    file.read(reinterpret_cast<char*>(header), sizeof header);
    if (file.gcount() < static_cast<std::streamsize>(sizeof header))
        throw std::runtime_error("Cannot detect the game: tovrin.bf has an incomplete BIG header.");
    if (header[0] != 'B' || header[1] != 'I' || header[2] != 'G' || header[3] != 0)
        throw std::runtime_error("Cannot detect the game: tovrin.bf is not a BIG archive.");
    const std::uint32_t version = static_cast<std::uint32_t>(header[4]) | static_cast<std::uint32_t>(header[5]) << 8 |
                                  static_cast<std::uint32_t>(header[6]) << 16 |
                                  static_cast<std::uint32_t>(header[7]) << 24;
    return GameForArchiveVersion(tovrin, version);
}

} // namespace vur::Archive
