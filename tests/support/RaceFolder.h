// The race folder: a game folder of the third game for the chariot races and the solo races. Its main
// archive "vur3.bf" holds the menu packs of the third game (the menu font, the campaign textures and the
// chariot pack with the three race pictures 0xF1C40001-3), the packs of the three race worlds that
// start-up looks for (0xFF07F677, 0xFF010D51, 0xFF020D8E) and the multiplayer sprint-map table
// (0xFC525301), the front end's level, whose controller starts the solo races' maps, and the section
// levels of the courses the folder carries (support/RaceWorldKit.h); beside it the demo's data archive
// "VURData.bf" and "Menu" folder, the game's sound archive and "ChariotRaces.dat" with one record: Ashgate in
// Normal, best and last RaceFolderAshgateBestMs. Used by the karnwick_demo_data tool (--races) and by the
// tests that walk the race pages and run a solo race in-process.
//
//   WriteRaceFolder(folder);   // folder/"vur3.bf", folder/"ChariotRaces.dat", folder/"VURData.bf" ...
#pragma once

#include "profiles/RaceRecords.h"
#include "support/PackWriter.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Karnwick::Testing {

inline constexpr int RaceFolderGame = 2;
// The start world: its script returns to the front end once.
inline constexpr std::uint32_t RaceFolderStartWorldKey = 0x0C000010u;
// The race world packs start-up checks for the chariot races, in the race table's order.
inline constexpr std::array<std::uint32_t, 3> RaceFolderRacePacks{0xFF010D51u, 0xFF020D8Eu, 0xFF07F677u};
// The names of the sprint-map table.
inline const std::array<std::string, 2> RaceFolderSprintMaps{"s01", "m01"};
// The courses whose sections the folder holds.
inline constexpr std::array<std::string_view, 1> RaceFolderCourses{"dv-sprint-1"};
// Ashgate's one time of the records file (Normal): 1 min 23.456 s.
inline constexpr std::uint64_t RaceFolderAshgateBestMs = 83456;

// The folder's main archive, for tests that change it before writing.
MainArchiveWriter RaceMainArchive();
// Writes the whole folder (created when missing); returns the main archive's path.
std::filesystem::path WriteRaceFolder(const std::filesystem::path& folder);

// What start-up's race inspections and a chariot race change, kept by a test that runs them and put back
// when it ends: the content flags, the sprint-map names, the selected race and the race session.
class RaceContentScope {
public:
    RaceContentScope() = default;
    ~RaceContentScope() {
        Engine::Profiles::ChariotRacesAvailable = races_;
        Engine::Profiles::MultiplayerMapsPresent = maps_;
        Engine::Profiles::MultiplayerMapNames = mapNames_;
        Engine::Profiles::SelectedRace = selected_;
        Engine::Profiles::RaceSession() = session_;
    }
    RaceContentScope(const RaceContentScope&) = delete;
    RaceContentScope& operator=(const RaceContentScope&) = delete;

private:
    bool races_ = Engine::Profiles::ChariotRacesAvailable;
    bool maps_ = Engine::Profiles::MultiplayerMapsPresent;
    std::vector<std::string> mapNames_ = Engine::Profiles::MultiplayerMapNames;
    Engine::Profiles::SelectedRaceRecord selected_ = Engine::Profiles::SelectedRace;
    Engine::Profiles::ChariotRaceSession session_ = Engine::Profiles::RaceSession();
};

} // namespace Karnwick::Testing
