/*
 * Holds the fixed tables that drive the games' sound channels and hands them out by game number.
 * Game 2 reads the third game's tables, and every other number reads those shared by the first
 * two. A slot names a type by its index, and the type gives the channel, fades and category, so
 * slots, types and transitions must come from the same game and be kept in step when a row is
 * added or moved. The data is constant, so the returned spans stay valid for the whole run.
 */
#include "audio/session/Session.h"

#include <algorithm>

namespace Engine::Audio {
namespace {

using Type = Session::SoundType;
using Slot = Session::SlotDefinition;

// The first two games' sound types: channel (5 none), priority, finish when superseded, no parameter,
// tracked, fade-in, release, category.
constexpr Type TypesOfFirstGames[12] = {
    {5, 9, 0, 1, 1, 0.0f, 0.0f, 0}, {5, 9, 0, 0, 0, 0.0f, 0.0f, 2}, {0, 8, 0, 1, 1, 2.0f, 2.0f, 0},
    {0, 8, 1, 1, 1, 0.5f, 0.0f, 0}, {0, 8, 1, 1, 1, 0.0f, 0.0f, 0}, {0, 8, 0, 1, 1, 0.0f, 0.0f, 0},
    {0, 8, 0, 1, 0, 0.0f, 0.0f, 0}, {1, 1, 0, 1, 1, 1.0f, 1.0f, 0}, {1, 2, 0, 0, 0, 0.0f, 0.0f, 2},
    {2, 6, 0, 0, 1, 0.0f, 0.0f, 0}, {2, 0, 0, 0, 0, 0.0f, 0.0f, 1}, {3, 3, 0, 0, 0, 0.0f, 0.0f, 2},
};

// The first two games' slots: type, action, allowed during a rewind, channel mode.
constexpr Slot SlotsOfFirstGames[30] = {
    {0, 0, 0, 0},  {1, 1, 0, 1}, {2, 1, 0, 2}, {7, 1, 0, 2},  {7, 3, 0, 2},  {3, 1, 0, 2},
    {3, 3, 0, 2},  {4, 1, 0, 2}, {4, 3, 0, 2}, {5, 1, 0, 2},  {5, 3, 0, 2},  {6, 1, 0, 2},
    {6, 2, 0, 2},  {9, 1, 0, 2}, {9, 2, 0, 2}, {10, 1, 0, 2}, {10, 2, 0, 2}, {11, 1, 0, 2},
    {11, 2, 0, 2}, {0, 1, 0, 2}, {0, 2, 0, 2}, {8, 1, 0, 2},  {8, 2, 0, 2},  {1, 4, 0, 2},
    {1, 5, 0, 2},  {1, 6, 0, 2}, {1, 1, 1, 1}, {1, 7, 0, 1},  {10, 1, 0, 2}, {10, 2, 0, 2},
};

// The operation when a new entry (column) meets a channel's top (row), first two games.
constexpr std::int32_t TransitionsOfFirstGames[12][12] = {
    {1, 1, 2, 2, 1, 1, 2, 2, 2, 2, 2, 2}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 4, 2, 1, 1, 2, 1, 1, 1, 1, 1}, {1, 1, 6, 1, 4, 4, 2, 0, 1, 1, 1, 1},
    {1, 1, 6, 1, 4, 4, 2, 0, 1, 1, 1, 1}, {1, 1, 6, 4, 1, 1, 2, 0, 1, 1, 1, 1},
    {1, 1, 6, 5, 1, 1, 1, 0, 1, 1, 0, 1}, {1, 1, 1, 3, 1, 1, 3, 1, 4, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1},
    {1, 1, 1, 1, 1, 1, 3, 1, 1, 4, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
};

// The third game's sound types (channel 6 none).
constexpr Type TypesOfThirdGame[14] = {
    {6, 0, 0, 1, 1, 0.0f, 0.0f, 0}, {6, 9, 0, 0, 0, 0.0f, 0.0f, 2}, {0, 3, 0, 0, 0, 0.0f, 0.8f, 2},
    {1, 4, 0, 0, 0, 0.0f, 0.0f, 1}, {1, 8, 0, 1, 1, 0.0f, 0.0f, 1}, {2, 8, 1, 1, 1, 1.0f, 0.0f, 0},
    {2, 8, 1, 1, 1, 0.0f, 1.5f, 0}, {2, 8, 1, 1, 1, 0.5f, 0.0f, 0}, {2, 8, 1, 1, 1, 0.0f, 1.5f, 0},
    {2, 3, 1, 1, 1, 1.5f, 3.0f, 0}, {2, 2, 1, 1, 0, 0.0f, 0.0f, 0}, {3, 6, 0, 1, 1, 2.0f, 2.0f, 3},
    {3, 6, 0, 1, 1, 0.0f, 0.5f, 3}, {4, 6, 0, 1, 0, 0.0f, 0.0f, 1},
};

// The third game's slots (channel modes: 0 none, 2 all five, 3 the type's own, 4 the weakest of 0 to 3).
constexpr Slot SlotsOfThirdGame[35] = {
    {0, 0, 0, 0}, {1, 1, 0, 4}, {11, 1, 0, 3}, {2, 1, 0, 4},  {1, 10, 0, 0}, {5, 1, 0, 3},  {5, 8, 0, 0},
    {9, 1, 0, 3}, {9, 8, 0, 0}, {6, 1, 0, 3},  {6, 8, 0, 0},  {4, 1, 0, 3},  {4, 2, 0, 3},  {7, 1, 0, 3},
    {7, 8, 0, 0}, {3, 1, 0, 3}, {3, 2, 0, 3},  {8, 1, 0, 3},  {8, 8, 0, 0},  {10, 1, 0, 3}, {10, 2, 0, 3},
    {9, 1, 0, 3}, {9, 8, 0, 0}, {9, 2, 0, 3},  {1, 5, 0, 2},  {1, 6, 0, 2},  {1, 4, 0, 2},  {1, 7, 0, 0},
    {1, 1, 1, 4}, {1, 9, 1, 0}, {1, 4, 0, 3},  {1, 10, 0, 0}, {13, 1, 0, 3}, {13, 2, 0, 3}, {12, 1, 0, 3},
};

// Rows are the channel's top and columns the new type, as in the first games' table, so the order
// of the pair matters: top 2 with new type 3 gives 2, while top 3 with new type 2 gives 5. Both
// sides must match the 14 types above.
constexpr std::int32_t TransitionsOfThirdGame[14][14] = {
    {1, 1, 2, 2, 2, 2, 0, 2, 0, 2, 2, 2, 2, 2}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0},
    {1, 1, 5, 2, 4, 4, 0, 4, 0, 4, 4, 4, 4, 0}, {1, 1, 5, 5, 4, 4, 0, 4, 0, 5, 4, 5, 0, 0},
    {1, 1, 5, 0, 4, 5, 0, 5, 0, 5, 0, 5, 0, 0}, {1, 1, 0, 2, 4, 0, 4, 0, 0, 5, 4, 5, 0, 0},
    {1, 1, 5, 5, 4, 4, 1, 5, 0, 5, 4, 5, 0, 0}, {1, 1, 0, 2, 4, 4, 0, 1, 4, 5, 4, 5, 0, 0},
    {1, 1, 5, 5, 4, 4, 0, 4, 1, 5, 4, 5, 0, 0}, {1, 1, 2, 2, 4, 4, 0, 4, 0, 4, 4, 2, 2, 0},
    {1, 1, 5, 0, 0, 0, 0, 0, 0, 5, 1, 0, 0, 0}, {1, 1, 2, 2, 2, 2, 0, 2, 0, 1, 4, 4, 2, 0},
    {1, 1, 2, 2, 2, 2, 0, 2, 0, 1, 4, 5, 2, 0}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4},
};

} // namespace

std::span<const Session::SoundType> Session::SoundTypes(int game) {
    if (game == 2)
        return TypesOfThirdGame;
    return TypesOfFirstGames;
}

// An entry's position is its slot number, and the number means different things per game: slot 2
// is type 2 in the first two games but type 11 in the third, which belongs to channel 3 and has
// two-second fades.
std::span<const Session::SlotDefinition> Session::SlotDefinitions(int game) {
    if (game == 2)
        return SlotsOfThirdGame;
    return SlotsOfFirstGames;
}

std::int32_t Session::TransitionOperation(int game, std::int32_t top, std::int32_t type) {
    const std::int32_t last = game == 2 ? 13 : 11;
    // A new type outside the table gets operation 1 before it can index anything. Type 12 does so
    // in the first two games but is valid in the third.
    if (type < 0 || type > last)
        return 1;
    // The top is clamped instead of refused, so -1 reads row 0: for game 0, top -1 and new type 3
    // give 2. A top past the end reads the last row.
    const auto row = static_cast<std::size_t>(std::clamp(top, 0, last));
    const auto column = static_cast<std::size_t>(type);
    return game == 2 ? TransitionsOfThirdGame[row][column] : TransitionsOfFirstGames[row][column];
}

} // namespace Engine::Audio
