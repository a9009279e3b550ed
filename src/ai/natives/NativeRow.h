// A native as data: its id, the games that register it and its handler. Every domain keeps its natives in
// one array of rows; the registration walks them in order, so a later row for the same id wins its slot
// in the games it names.
#pragma once

#include "ai/machine/Node.h"

#include <cstdint>
#include <span>

namespace Engine::AI::Natives {

// The games a row registers in: bit g for game index g.
enum GameMask : std::uint8_t {
    Game0 = 1,
    Game1 = 2,
    Game2 = 4,
    LaterGames = Game1 | Game2,
    AllGames = Game0 | Game1 | Game2,
};

constexpr bool InGame(std::uint8_t games, int game) {
    return game >= 0 && game < 3 && (games >> game & 1u) != 0;
}

// What a typed native takes and pushes, as the type words of the native tables (for the manifest check);
// null for a hand-written handler.
struct NativeSignature {
    const char* const* takes; // the type words in push order; a null word is a parameter not taken
    std::uint8_t takeCount;
    const char* pushes; // "" for none
};

// A row's pureTakes when its native is not pure (PureRow in ai/natives/Adapter.h).
inline constexpr std::uint8_t NotPure = 0xFF;

struct NativeRow {
    std::uint16_t id = 0;
    std::uint8_t games = AllGames;
    Handler handler = nullptr;
    const NativeSignature* signature = nullptr;
    // For a pure native, the word parameters it takes.
    std::uint8_t pureTakes = NotPure;
};

using NativeRows = std::span<const NativeRow>;

// The handler table an id belongs to: auxiliary ids 512-564, operator ids 2048-2600, else the library.
int TableOfId(std::uint16_t id);

// Stores each row's handler at its id's slot for the running game (rows of other games are skipped; ids
// the map does not place in the table are skipped), and notes in PureLibrary which library slots now hold a
// pure native.
void RegisterRows(NativeRows rows, int game);

} // namespace Engine::AI::Natives
