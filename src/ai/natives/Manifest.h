// The list of every native the games' scripts call (ai/natives/Manifest.inc), and the census of those the
// engine does not register yet (ai/natives/Pending.inc). Each native change updates the census: per game,
// the registered natives and the pending ones together make the manifest.
#pragma once

#include <cstdint>
#include <span>

namespace Engine::AI::Natives {

struct ManifestRow {
    std::uint16_t id;
    std::uint8_t games; // bit g: game g registers this native
    const char* name;
    const char* takes[3]; // per game: type words in push order, "?" where not known
    const char* pushes;   // type words, "same" for the top item changed in place
};

struct PendingRow {
    std::uint16_t id;
    std::uint8_t games; // the games in which the id still waits
};

std::span<const ManifestRow> Manifest();
std::span<const PendingRow> PendingNatives();

} // namespace Engine::AI::Natives
