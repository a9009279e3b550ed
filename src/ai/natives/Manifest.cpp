#include "ai/natives/Manifest.h"

#include <iterator>

namespace Engine::AI::Natives {
namespace {

constexpr ManifestRow ManifestTable[] = {
#include "ai/natives/Manifest.inc"
};

// Closed by an end row so that the table stays an array when no native waits.
constexpr PendingRow PendingTable[] = {
#include "ai/natives/Pending.inc"
    PendingRow{},
};

} // namespace

std::span<const ManifestRow> Manifest() {
    return ManifestTable;
}

std::span<const PendingRow> PendingNatives() {
    return std::span<const PendingRow>(PendingTable).first(std::size(PendingTable) - 1);
}

} // namespace Engine::AI::Natives
