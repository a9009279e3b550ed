// Chariot Races of the third game: the race table, the per-profile records file "ChariotRaces.dat",
// the race session that the frame's race timer and the menus share, and the start-up inspections of
// the main archive for the races and for the multiplayer sprint maps.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Profiles {

struct ChariotRace {
    std::string_view name;
    std::uint32_t id;
    std::uint32_t menuMapId; // the value the menu's race command carries
    std::uint32_t raceKey;   // the race's world key, and its key in the records file
};

inline constexpr std::array<ChariotRace, 3> ChariotRaceTable = {{
    {"Ashgate", 0xF1C40001, 31, 0x01000D51},
    {"Sewer", 0xF1C40002, 32, 0x02000D8E},
    {"Canyon", 0xF1C40003, 30, 0x0700F677},
}};
inline constexpr std::array<std::int32_t, 2> ChariotRaceVariants = {0, 1};

// Milliseconds, 0 meaning no time. A valid record has both times 0 or both non-zero, best <= last.
struct ChariotRaceTime {
    std::uint64_t last = 0;
    std::uint64_t best = 0;
};

struct ChariotRaceRecords {
    std::array<std::array<ChariotRaceTime, 2>, 3> times{}; // [race index][variant]
};

struct ChariotRaceSession {
    std::int32_t state = 0; // 0 no race, 1 running, 2 finished
    std::uint64_t raceIndex = 0;
    std::int32_t variant = 0;
    std::uint64_t elapsedMicros = 0;     // race time; the frame adds to it while the race runs
    std::optional<std::uint64_t> result; // improvement in ms with a new best time
    bool counting = false;
    std::filesystem::path recordsFolder;
};

struct SelectedRaceRecord {
    std::uint32_t raceKey = 0;
    std::int32_t variant = 0;
};

inline constexpr std::size_t ChariotRaceFileSize = 156;
inline constexpr std::uint32_t SprintMapTableKey = 0xFC525301;

// The one race session.
ChariotRaceSession& RaceSession();
extern SelectedRaceRecord SelectedRace;
extern bool ChariotRacesAvailable;
extern std::vector<std::string> MultiplayerMapNames;
extern bool MultiplayerMapsPresent;

// "%02llu:%02u.%03u": minutes (unbounded), seconds, milliseconds.
std::string FormatRaceTime(std::uint64_t milliseconds);

// Reads "ChariotRaces.dat" of the folder; a missing file gives true with zero records. out is zeroed
// first and filled only when the whole file is valid.
bool ReadChariotRaceRecords(const std::filesystem::path& folder, ChariotRaceRecords& out);
// The 156 bytes of the file: magic, version 2, the six records in table and variant order, CRC-32.
std::array<std::uint8_t, ChariotRaceFileSize> BuildChariotRaceFile(const ChariotRaceRecords& records);
// The race finish of a session whose result waits (state 1, then 2): records the session's time as the
// race's last time (and best when it improves), writing the file only when the existing one was read. A
// course or slot outside the table is logged as an error and nothing is written.
void FinishChariotRace();

// Start-up: whether the main archive "vur3.bf" carries the three races. False fails start-up.
bool InspectChariotRaces();
// Start-up: the sprint-map names of the main archive's table. False fails start-up.
bool InspectMultiplayerMaps();
// First running step after a world load or reset: starts the race when the world is one.
void StartChariotRace();

// The names of a sprint-map table's content; nullopt when the content is malformed.
std::optional<std::vector<std::string>> ParseSprintMapTable(const std::vector<std::uint8_t>& content);

} // namespace Engine::Profiles
