// The camera-zone blocks of modifier kinds 39, 40 and 41: making, copying and freeing their records, the
// worlds' post-FX volume lists, the process-wide distance post-FX list, the post-FX locks and the zone
// state that the renderer start resets.
#pragma once

#include "world/components/camerazones/ZoneRecords.h"

#include <cstdint>
#include <vector>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::World::Components {

struct Modifier;

// A distance post-FX entry: the owner's token and the modifier that holds the record.
struct DistancePostFxEntry {
    std::uint32_t ownerToken = 0;
    Modifier* modifier = nullptr;
};
std::vector<DistancePostFxEntry>& DistancePostFxList();
inline constexpr std::size_t DistancePostFxCapacity = 32;

// Whether the camera was inside a volume at the previous zone pass.
bool& InCameraVolume();

// Payload creation and template copies of kinds 39 to 41: a new record, the template's copy or empty,
// replaces any previous one; the modifier becomes active. A volume marks its owner and enters the current
// world's volume list once; a distance record enters the front of the distance list once.
void CopyZoneBlock(Modifier* modifier, const Modifier* templateModifier);
// Frees the modifier's zone record and its distance entries; an owner left without a volume record
// leaves every world's volume list. Null does nothing.
void ReleaseZoneBlock(Modifier* modifier);
// Renderer start: the camera counts as outside every volume, and the distance list holds 32 entries
// without growing.
void ResetZoneState();
// Effect -1 locks or unlocks every effect of the game; a number below the game's effect count that one;
// others are ignored.
void SetPostFxLock(std::int32_t effect, bool locked);
// The first boundary record among the object's modifiers, or null.
PostFxBoundary* FindPostFxBoundary(const vur::ziz::GameObject* object);
// The first volume record among the object's modifiers, or null.
PostFxVolume* FindPostFxVolume(const vur::ziz::GameObject* object);

} // namespace Engine::World::Components
