// Saved games: files "Save<n>.SAV" directly in a profile folder, a fixed header and a payload whose
// size the profile layout fixes. A save is identified by the number n in its file name (its
// ordinal), so the save a player picks stays the same file whatever else appears in the folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Saves {

// Games 1 and 2 use the 40-byte header; game 0 has no stage value and a 36-byte header.
inline constexpr std::size_t LongHeaderSize = 40;
inline constexpr std::size_t ShortHeaderSize = 36;

struct SaveHeader {
    std::uint32_t magic = 0;
    std::int32_t location = 0;
    std::int32_t stageValue = 0;
    std::uint32_t playSeconds = 0;
    std::uint16_t time[8] = {}; // year, month, day of week, day, hour, minute, second, millisecond
    std::uint32_t crc = 0;
    std::uint32_t payloadSize = 0;
};

struct SaveInfo {
    std::filesystem::path path;
    std::int32_t ordinal = -1; // the number in the file name
    std::int32_t location = 0;
    std::int32_t stageValue = 0;
    std::uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// One save as the load and save pages list it (location: the savepoint id).
using SaveEntry = SaveInfo;

// At least 8 bytes, "Save" first and ".SAV" last, both without regard to case.
bool IsSaveFileName(std::string_view name);
// The number of a save file name: decimal digits without leading zeros between "Save" and ".SAV",
// at most 2147483647. nullopt for any other name.
std::optional<std::int32_t> SaveOrdinalOfName(std::string_view name);
// "Save<n>.SAV".
std::string SaveFileName(std::int32_t ordinal);

// Reads the header of the current game's form; false when the stream fails.
bool ReadSaveHeader(std::istream& stream, SaveHeader& header);
// The header bytes of the current game's form.
std::vector<std::uint8_t> SerializeSaveHeader(const SaveHeader& header);

// The save's header when its magic and payload size are the current layout's; the payload is not read.
std::optional<SaveInfo> InspectSave(const std::filesystem::path& path);
// The valid saves of a folder, one per ordinal, in ascending ordinal order. When two files name the
// same number (they differ in letter case only) the one named exactly "Save<n>.SAV" is taken, else the
// first name in byte order.
std::vector<SaveInfo> ScanSaveArchive(const std::filesystem::path& folder);
// Keeps list sorted by ordinal with one save per ordinal (the rule of ScanSaveArchive).
void AddListedSave(std::vector<SaveInfo>& list, SaveInfo info);
// The path of the listed save whose ordinal is given; nullopt when there is none.
std::optional<std::filesystem::path> SavePathForOrdinal(const std::filesystem::path& folder,
                                                        std::int32_t ordinal);

enum ReadSaveResult : int { SaveRead = 0, SaveInvalid = 1, SaveUnreadable = 2 };
// Copies the payload into destination when the file is a valid save of the expected payload size;
// destination is untouched otherwise.
int ReadSaveFile(const std::filesystem::path& path, std::span<std::uint8_t> destination,
                 std::uint64_t expectedSize);
// Removes the save file; true when it was removed.
bool DeleteSave(const std::filesystem::path& path);

} // namespace Engine::Saves
