// The provider index of the per-object update pass: which entries move the objects with a given token.
#include "world/frame/ObjectUpdatePass.h"

#include <algorithm>

namespace Engine::World {

// Positions only grow, so each token's list is in ascending order, which the binary search in
// AddDerivedDependencies relies on. An entry added twice gets two positions.
void ObjectUpdatePass::AddProvider(ProviderIndex& providers, std::uint64_t entry,
                                   std::span<const std::uint32_t> tokens) {
    const std::uint64_t position = providers.entries.size();
    providers.entries.push_back(entry);
    for (const std::uint32_t token : tokens)
        if (token != 0)
            providers.positions[token].push_back(position);
}

void ObjectUpdatePass::AddDerivedDependencies(ProviderIndex& providers, std::uint64_t entry,
                                              std::uint32_t ownToken,
                                              std::span<const std::uint32_t> relatedTokens,
                                              std::pmr::vector<std::uint64_t>& dependencies) {
    // The buffer belongs to the index and is reused to save allocations, so calls on one index
    // must not overlap.
    auto& scratch = providers.scratch;
    scratch.clear();
    for (const std::uint32_t token : relatedTokens) {
        if (token == 0)
            continue;
        const auto found = providers.positions.find(token);
        if (found != providers.positions.end())
            scratch.insert(scratch.end(), found->second.begin(), found->second.end());
    }
    // Several related tokens can lead to one provider. Sorting and removing repeats turns
    // positions 5, 2, 0, 2 into 0, 2, 5, so each is considered once and in the order of adding.
    std::sort(scratch.begin(), scratch.end());
    scratch.erase(std::unique(scratch.begin(), scratch.end()), scratch.end());

    const auto own = providers.positions.find(ownToken);
    for (const std::uint64_t position : scratch) {
        const std::uint64_t provider = providers.entries[position];
        if (provider == entry)
            continue;
        // A provider that also acts on this entry's own object is left out: if the own token lists
        // position 2, only 0 and 5 remain from the example above.
        if (own != providers.positions.end() &&
            std::binary_search(own->second.begin(), own->second.end(), position))
            continue;
        dependencies.push_back(provider);
    }
}

} // namespace Engine::World
