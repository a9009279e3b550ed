// The bridge from the engine's menus to the games' own menu logic, which lives in two script objects, the
// menu controllers (in-game 0x0E0001F6, front end 0x0B0044CA). A menu command becomes a message of kind
// 50 to the right controller; a few commands also reset the race modes.
//
//   command   target     argument given to the script
//   0         in-game    0x0E00016C (leave the level; also ends the race modes)
//   6         in-game    the caller's (retry; also resets the race progress)
//   7         in-game    first game: the caller's; other games: 1000 (save)
//   20, 21    in-game, front end   the caller's (gallery movies)
//   999       front end  first game: 0x0B0044C9; other games: the caller's (new game)
//   1001      front end  the caller's
//   2007      front end  the caller's
//   3004      in-game    the caller's
#pragma once

#include <cstdint>
#include <optional>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::AI {

inline constexpr std::uint32_t MenuCommandKind = 50;

// The loaded controller object (a registered object); null without a loader or when none is loaded.
vur::ziz::GameObject* MenuControllerObject(bool inGame);

// Sends a command to the in-game controller while the in-game menu context holds, else to the front end's,
// without validation; the argument is 0 when absent.
void PostMenuControllerMessage(std::int32_t command, std::optional<std::uint32_t> argument = std::nullopt);

// Validates and delivers a command; false (logged at error level) for an unsupported command or an absent
// controller.
bool ExecuteMenuControllerCommand(std::uint32_t command, std::uint32_t argument);

// Change callbacks of the game options' "Tutorials" and "Blood" rows.
void NotifyTutorialsChanged();
void NotifyBloodChanged();

} // namespace Engine::AI
