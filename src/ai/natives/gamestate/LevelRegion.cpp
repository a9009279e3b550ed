/*
 * Turns a level name into a region number by parsing its leading digits and looking them up in a
 * fixed table, with one level settled by its full name. The current-level query takes the name
 * from the player object's home world and passes it to the same lookup.
 */
#include "ai/natives/gamestate/LevelRegion.h"

#include "ai/machine/ValueTypes.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace Engine::AI::Natives {
namespace {

struct RegionLevels {
    int region;
    int levels[6];
};

// Level 65 is not listed: its throne-room names are region 4, the rest region 8.
constexpr RegionLevels RegionTable[] = {
    {1, {20, 40}},
    {2, {70}},
    {3, {100, 110, 120, 210, 230}},
    {5, {400, 410}},
    {6, {710}},
    {7, {35, 45, 55, 75, 85}},
    {9, {105, 115, 125, 205, 215, 235}},
    {10, {415, 425}},
    {11, {715}},
    {12, {615}},
    {13, {605}},
};

constexpr int ThroneLevel = 65;

bool IsThroneRoom(const std::string& name) {
    return strcasecmp(name.c_str(), "065_CorridorToThrone") == 0 ||
           strcasecmp(name.c_str(), "065_ThroneRoom") == 0;
}

} // namespace

int LevelRegionOf(std::string_view levelName) {
    const std::string name(levelName);
    // Base 10 is needed because names are zero-padded: "065_ThroneRoom" must give 65, while base 0
    // would read octal 53. A name without leading digits gives 0.
    const long n = std::strtol(name.c_str(), nullptr, 10);
    if (n == ThroneLevel)
        return IsThroneRoom(name) ? 4 : 8;
    // Short rows are padded with zeros, so zero entries are skipped; otherwise a name without a
    // number would match region 1.
    for (const RegionLevels& row : RegionTable)
        for (int level : row.levels)
            if (level != 0 && level == n)
                return row.region;
    return 0;
}

int CurrentLevelRegion() {
    const vur::ziz::GameObject* player = World::Objects::LiveFromToken(Designated.slot[0]);
    if (!player || !player->homeWorld)
        return 0;
    const char* name = player->homeWorld->name;
    // The length is bounded by the array, so a name filling it without a terminator is not read
    // past its end.
    return LevelRegionOf({name, strnlen(name, sizeof player->homeWorld->name)});
}

} // namespace Engine::AI::Natives
