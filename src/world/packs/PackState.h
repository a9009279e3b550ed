// What world pack loading keeps between loads: the special-world mode and the variant map that scripts
// set, and the worlds that direct pack loads have loaded.
//
// Special worlds: two world keys load only as the mode selects them (0 at start and after teardown;
// scripts set 1, 2 or 3). Variant worlds: keys of class 0xEE carry a 16-bit slot in bits 8-23 and a
// variant number in bits 0-7; the variant map names, per slot, the one variant that may load.
#pragma once

#include <cstdint>
#include <map>
#include <set>

namespace vur::ziz {
struct WorldContainer;
}

namespace Engine::World {

inline constexpr std::uint32_t SpecialWorldA = 0x1F000F69u; // modes 1 and 2
inline constexpr std::uint32_t SpecialWorldB = 0x1F000F72u; // modes 1 and 3
inline constexpr std::uint32_t VariantWorldClass = 0xEE;
// The resolved identity of a key that the archive does not hold.
inline constexpr std::uint32_t NoIdentity = 0xFFFFFFFFu;

std::int32_t& SpecialWorldMode();
// Slot -> variant (-1: none).
std::map<std::uint16_t, std::int32_t>& VariantMap();
// The world keys direct pack loads have loaded; the current world's unload empties it.
std::set<std::uint32_t>& DirectlyLoadedWorlds();
// The representative world of the pack loaded last (null: none).
vur::ziz::WorldContainer*& PackWorld();
// Set while a pack's world list is read (the resource loader is busy with it).
bool& WorldListReadActive();
// Teardown: mode 0, no variants, no directly loaded worlds, no pack world.
void ResetPackState();

// Whether the mode lets the key load (every key other than the two special worlds always loads).
bool SpecialWorldSelected(std::uint32_t key, std::int32_t mode);
// 0: not a variant key; 2: the map sets its slot to another variant (excluded); 1 otherwise.
int VariantState(std::uint32_t key);

} // namespace Engine::World
