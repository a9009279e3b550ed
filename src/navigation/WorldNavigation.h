// What the world code does with a world's navigation when it loads, registers and unloads the world. A
// world holds a grid-set slot and a network-set slot, which its reader fills through the request queue.
//
// After a world or world pack is loaded and its objects are active: PrepareNavigation (the link lengths
// of its network set, then the cells of its grid set); then registration: RegisterWorldGrids and
// MergeWorldNetworks into the super world. When the world is unloaded: UnloadWorldNavigation. When the
// current world ends, and at teardown: ReleaseAllResources, then FlushPendingGrids.
#pragma once

namespace Engine::Navigation {

struct GridSet;
struct NetworkSet;

// Measures the links of every network of the set and decodes the cells of every grid of the grid set
// (either may be null). The lengths are the distances between the linked nodes' positions, and only active
// nodes are walked: run it once the world's objects are active.
void PrepareNavigation(const NetworkSet* networks, GridSet* grids);

// Appends every grid of the set to the live list and decodes its cells (null set: nothing). A grid that
// did not resolve ends the program; a live list that would pass the script machine's integer range throws
// std::length_error "Navigation grid count exceeds the VM integer range".
void RegisterWorldGrids(GridSet* grids);
// Appends the world's network pointers to the super world's set, creating a borrowing aggregate (kept in
// NetworkSets) when the super world has none (null world set: nothing). Merging into a set read from a
// resource ends the program.
void MergeWorldNetworks(const NetworkSet* networks, NetworkSet** superWorldNetworks);
// Unloads each network of the world's set, then the set, then the world's grid set; clears both slots.
void UnloadWorldNavigation(NetworkSet** networks, GridSet** grids);

} // namespace Engine::Navigation
