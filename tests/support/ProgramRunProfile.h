// A player's files for program runs on the demo folder: the profile "Demo" of the demo's game (its first
// campaign) with chosen progress words and saves, so that the program starts on the profile list; and the
// way a player picks it there.
#pragma once

#include "support/TestImage.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Karnwick::Testing {

class ProgramWindow;

// A save of the profile: "Save<ordinal>.SAV" written at year, month, day, hour, minute, second, millisecond.
struct DemoSave {
    int ordinal = 0;
    std::array<std::uint16_t, 7> when{};
};

// Writes "<profiles>/Demo/Profile.DAT" (its progress chunk holding the words) and the saves into the
// folder; returns the profile's folder.
std::filesystem::path WriteDemoProfile(const std::filesystem::path& folder, const std::vector<std::uint32_t>& words,
                                       const std::vector<DemoSave>& saves = {});

// On the settled profile list, Down moves the pointer onto the only profile's row and a click picks it
// (Return on a row runs the row's secondary action, which the list leaves empty); whether both were sent.
bool PickDemoProfile(ProgramWindow& window, const std::string& suffix);
// Waits for the started program's profile list, picks the profile and returns the settled main menu (none
// when a step fails).
std::optional<TestImage> OpenDemoMainMenu(ProgramWindow& window, const std::string& suffix);

} // namespace Karnwick::Testing
