// The selected object among the navigation networks: the nearest node of a network that passes a query
// filter, and the link that comes before an object's own link in its list for a network.
#include "ai/natives/objects/ObjectNativeRows.h"
#include "ai/natives/objects/ObjectTarget.h"

#include "collision/queries/ObjectQueries.h"
#include "navigation/NetworkResources.h"
#include "navigation/ObjectAccess.h"

#include <cstdint>

namespace Engine::AI::Natives {
namespace {

using Objects::Live;
using Objects::RefOf;
using vur::ziz::GameObject;

// Mode 0 searches from the selected object's position; mode 1 also never returns the target. Other modes
// find nothing.
ObjectRef FindNetworkObject(Key network, std::int32_t a, std::int32_t b, std::int32_t c, ObjectArg target,
                            std::int32_t mode, Selected selected) {
    const GameObject* o = Live(selected);
    if (!o || (mode != 0 && mode != 1))
        return {};
    const auto filter = [a, b, c](GameObject* node) {
        return Collision::MatchesQueryFilter(*node, static_cast<std::uint32_t>(a),
                                             static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(c));
    };
    const GameObject* excluded = mode == 1 ? target.object : nullptr;
    return RefOf(Navigation::FindNearestNode(Navigation::FindNetwork(network.value),
                                             Navigation::ObjectPosition(*o), excluded, filter));
}

// Without an object the network's own object. An object with AI is looked up in its first list for the
// network: the target of the link before the one that leads to the object itself, none when that link
// is the first or there is none.
ObjectRef GetPrecedingLinkObject(Key networkKey, ObjectArg objectArg) {
    const Navigation::Network* network = Navigation::FindNetwork(networkKey.value);
    if (!network)
        return {};
    const GameObject* o = objectArg.object;
    if (!o)
        return RefOf(network->root);
    const Navigation::LinkSet* links = o->aiInstance ? Navigation::LinkSetOf(*o) : nullptr;
    if (!links)
        return {};
    for (const Navigation::LinkEntry& entry : links->entries) {
        if (entry.network != network)
            continue;
        for (std::size_t i = 1; i < entry.links.size(); ++i)
            if (entry.links[i].target == o)
                return RefOf(entry.links[i - 1].target);
        return {};
    }
    return {};
}

constexpr NativeRow NetworkTable[] = {
    Row<FindNetworkObject, Selection::Reset>(9506),
    Row<GetPrecedingLinkObject, Selection::Reset>(9514),
};

} // namespace

NativeRows ObjectNetworkRows() {
    return NetworkTable;
}

} // namespace Engine::AI::Natives
