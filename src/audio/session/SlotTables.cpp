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
    {0, 0, 0, 0},  {1, 1, 0, 1},  {2, 1, 0, 2},  {7, 1, 0, 2},  {7, 3, 0, 2},  {3, 1, 0, 2},
    {3, 3, 0, 2},  {4, 1, 0, 2},  {4, 3, 0, 2},  {5, 1, 0, 2},  {5, 3, 0, 2},  {6, 1, 0, 2},
    {6, 2, 0, 2},  {9, 1, 0, 2},  {9, 2, 0, 2},  {10, 1, 0, 2}, {10, 2, 0, 2}, {11, 1, 0, 2},
    {11, 2, 0, 2}, {0, 1, 0, 2},  {0, 2, 0, 2},  {8, 1, 0, 2},  {8, 2, 0, 2},  {1, 4, 0, 2},
    {1, 5, 0, 2},  {1, 6, 0, 2},  {1, 1, 1, 1},  {1, 7, 0, 1},  {10, 1, 0, 2}, {10, 2, 0, 2},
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

} // namespace

std::span<const Session::SoundType> Session::SoundTypes(int game) {
    if (game == 0 || game == 1)
        return TypesOfFirstGames;
    return {};
}

std::span<const Session::SlotDefinition> Session::SlotDefinitions(int game) {
    if (game == 0 || game == 1)
        return SlotsOfFirstGames;
    return {};
}

std::int32_t Session::TransitionOperation(std::int32_t top, std::int32_t type) {
    const auto row = static_cast<std::size_t>(std::clamp(top, 0, 11));
    if (type < 0 || type > 11)
        return 1;
    return TransitionsOfFirstGames[row][static_cast<std::size_t>(type)];
}

} // namespace Engine::Audio
