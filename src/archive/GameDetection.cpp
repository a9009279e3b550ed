/*
 * Tells which game a folder holds. DetectGame first looks for vur3.bf, whose presence settles the
 * matter, and otherwise checks the first eight bytes of tovrin.bf and hands the version found
 * there to GameForArchiveVersion, which can also be called on its own.
 */
#include "archive/GameDetection.h"

#include "core/Files.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

namespace vur::Archive {
namespace {

std::filesystem::path FindArchive(const std::filesystem::path& folder, const char* name) {
    // Without a match the plain joined path comes back, and the callers' own file checks then fail
    // on it.
    return Engine::Files::FindCaseInsensitive(folder, name).value_or(folder / name);
}

} // namespace

int GameForArchiveVersion(const std::filesystem::path& archive, std::uint32_t version) {
    if (version == 37)
        return Hollowmere;
    if (version == 38) {
        std::string name = archive.filename().string();
        // Folds only A to Z, whatever the locale.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
        return name == "vur3.bf" ? Caldreth : Vorthane;
    }
    throw std::runtime_error("Cannot detect the game: unsupported " + archive.filename().string() +
                             " version " + std::to_string(version) + " (expected 37 or 38).");
}

int DetectGame(const std::filesystem::path& folder) {
    if (std::filesystem::is_regular_file(std::filesystem::status(FindArchive(folder, "vur3.bf"))))
        return Caldreth;

    const std::filesystem::path tovrin = FindArchive(folder, "tovrin.bf");
    std::ifstream file(tovrin, std::ios::in | std::ios::binary);
    // Some platforms let a stream open a directory, so that case is tested apart.
    if (!file.is_open() || std::filesystem::is_directory(tovrin))
        throw std::runtime_error("Cannot detect the game: expected vur3.bf or a readable tovrin.bf in " +
                                 folder.string());
    unsigned char head[8] = {};
    file.read(reinterpret_cast<char*>(head), sizeof head);
    if (file.gcount() != static_cast<std::streamsize>(sizeof head))
        throw std::runtime_error("Cannot detect the game: tovrin.bf has an incomplete BIG header.");
    if (std::memcmp(head, "BIG\0", 4) != 0)
        throw std::runtime_error("Cannot detect the game: tovrin.bf is not a BIG archive.");
    // Little-endian: the bytes 25 00 00 00 (hex) give 37.
    const std::uint32_t version =
        static_cast<std::uint32_t>(head[4]) | static_cast<std::uint32_t>(head[5]) << 8 |
        static_cast<std::uint32_t>(head[6]) << 16 | static_cast<std::uint32_t>(head[7]) << 24;
    // The fixed name means that version 38 can only give Vorthane here.
    return GameForArchiveVersion(folder / "tovrin.bf", version);
}

} // namespace vur::Archive
