/*
 * Holds the pack loading state in function statics, each built on first use and handed out by
 * reference so that callers can change it in place, and answers which world keys may load.
 */
#include "world/packs/PackState.h"

namespace Engine::World {

std::int32_t& SpecialWorldMode() {
    static std::int32_t mode = 0;
    return mode;
}

std::map<std::uint16_t, std::int32_t>& VariantMap() {
    static std::map<std::uint16_t, std::int32_t> map;
    return map;
}

std::set<std::uint32_t>& DirectlyLoadedWorlds() {
    static std::set<std::uint32_t> worlds;
    return worlds;
}

vur::ziz::WorldContainer*& PackWorld() {
    static vur::ziz::WorldContainer* world = nullptr;
    return world;
}

bool& WorldListReadActive() {
    static bool busy = false;
    return busy;
}

// The pack world is only forgotten here, not destroyed, and the list-read mark keeps its value.
void ResetPackState() {
    PackWorld() = nullptr;
    SpecialWorldMode() = 0;
    VariantMap().clear();
    DirectlyLoadedWorlds().clear();
}

// Mode 2 admits the first special world only, mode 3 the second only, and mode 0 neither.
bool SpecialWorldSelected(std::uint32_t key, std::int32_t mode) {
    if (key == SpecialWorldA)
        return mode == 1 || mode == 2;
    if (key == SpecialWorldB)
        return mode == 1 || mode == 3;
    return true;
}

int VariantState(std::uint32_t key) {
    if (key >> 24 != VariantWorldClass)
        return 0;
    // Key 0xEE001203 has slot 0x0012 and variant 3. The result is 2 if the map holds 5 for that
    // slot, and 1 if it holds 3, -1 or nothing.
    const auto slot = static_cast<std::uint16_t>(key >> 8);
    const auto found = VariantMap().find(slot);
    if (found != VariantMap().end() && found->second != -1 &&
        found->second != static_cast<std::int32_t>(key & 0xFF))
        return 2;
    return 1;
}

} // namespace Engine::World
