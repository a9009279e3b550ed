#include "ai/natives/Manifest.h"

namespace Engine::AI::Natives {
namespace {

constexpr ManifestRow ManifestTable[] = {
#include "ai/natives/Manifest.inc"
};

constexpr PendingRow PendingTable[] = {
#include "ai/natives/Pending.inc"
};

} // namespace

std::span<const ManifestRow> Manifest() {
    return ManifestTable;
}

std::span<const PendingRow> PendingNatives() {
    return PendingTable;
}

} // namespace Engine::AI::Natives
