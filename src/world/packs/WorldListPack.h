// World list packs (".wol"): arrays of 8-byte items {u32 key, 4-byte tag}, where the tag ".ziz" names a
// world and ".wol" a nested list; other tags are ignored. Main thread, or the loader thread in its slice.
#pragma once

#include <cstdint>
#include <set>

namespace Engine::World {

inline constexpr std::uint32_t NoListedWorld = 0xFFFFFFFFu;

// Whether the main archive carries world-list entries (keys are then filtered by their variant).
bool WorldListsInUse();

// Reads the list pack of a key and its nested lists into the key set. Every list is read at most once
// per call, so lists that name each other in a cycle end. Returns the representative world: the last
// world the pack names after its last nested list, else the result of its last nested list, else
// NoListedWorld; 0 when the pack cannot be read.
std::uint32_t ReadWorldListPack(std::uint32_t key, std::set<std::uint32_t>& keys);

// The world (".ziz") key that the list of `listKey` names, searching its nested lists; NoListedWorld
// (-1) when it names none or cannot be read.
std::uint32_t FindWorldKeyInList(std::uint32_t listKey);

} // namespace Engine::World
