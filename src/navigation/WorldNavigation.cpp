/*
 * Prepares, registers, merges and unloads the grids and networks of a world. Registration puts
 * grids on the shared live list, and merging copies network pointers into an aggregate that
 * borrows them, so the networks still belong to the world's own set. Unloading works from the
 * slots and clears them.
 */
#include "navigation/WorldNavigation.h"

#include "navigation/Fatal.h"
#include "navigation/GridResources.h"
#include "navigation/NetworkResources.h"

#include <cstdint>
#include <stdexcept>

namespace Engine::Navigation {

void PrepareNavigation(const NetworkSet* networks, GridSet* grids) {
    ComputeLinkLengths(networks);
    DecodeAllGridCells(grids);
}
namespace {

// Grid indices are script integers.
constexpr std::size_t MaxLiveGrids = 2147483647;

} // namespace

void RegisterWorldGrids(GridSet* grids) {
    if (!grids)
        return;
    for (Grid* grid : grids->grids) {
        if (!grid)
            FailCritically("World navigation grid did not resolve before registration");
        // Checked before the append, so the new grid's index still fits a signed 32-bit integer.
        if (LiveGrids.size() >= MaxLiveGrids)
            throw std::length_error("Navigation grid count exceeds the VM integer range");
        LiveGrids.push_back(grid);
        grid->DecodeCells();
    }
}

void MergeWorldNetworks(const NetworkSet* networks, NetworkSet** superWorldNetworks) {
    if (!networks || !superWorldNetworks)
        return;
    NetworkSet* destination = *superWorldNetworks;
    if (!destination) {
        auto aggregate = std::make_unique<NetworkSet>();
        aggregate->owning = 0;
        // The raw pointer stays good after the move below, which hands over ownership without
        // moving the set.
        destination = aggregate.get();
        NetworkSets.push_back(std::move(aggregate));
        *superWorldNetworks = destination;
    } else if (destination->owning) {
        FailCritically("Navigation network merge requires a borrowed aggregate destination");
    }
    // Inserting a vector's own range into itself is undefined, and would double the list.
    if (destination == networks)
        return;
    destination->networks.insert(destination->networks.end(), networks->networks.begin(),
                                 networks->networks.end());
}

void UnloadWorldNavigation(NetworkSet** networks, GridSet** grids) {
    if (networks && *networks) {
        NetworkSet* set = *networks;
        *networks = nullptr;
        // The networks go first because their list lives in the set.
        for (Network* network : set->networks)
            UnloadNetwork(network);
        UnloadNetworkSet(set);
    }
    UnloadGridSet(grids);
}

} // namespace Engine::Navigation
