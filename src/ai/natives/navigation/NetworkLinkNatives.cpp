// The links of the navigation networks as scripts see them. An owner's links for a network are those of
// the first entry of its link set naming that network, and only an owner with a script instance has
// them. A key that names no loaded network, an owner without links or a missing target gives the neutral
// result (null, 0, 0.0) and changes nothing.
#include "ai/natives/Adapter.h"
#include "ai/natives/navigation/LinkPicking.h"
#include "ai/natives/navigation/NavigationNativeRows.h"
#include "ai/natives/objects/ObjectTarget.h"

#include "collision/queries/ObjectQueries.h"
#include "core/Random.h"
#include "navigation/NetworkResources.h"
#include "navigation/ObjectAccess.h"
#include "resources/GameResourceLoader.h"
#include "world/objects/DynamicsState.h"

#include <cstdint>
#include <span>

namespace Engine::AI::Natives {
namespace {

using Objects::Live;
using Objects::RefOf;
using vur::ziz::GameObject;
namespace Links = NavigationLinks;

std::span<Navigation::Link> OwnLinks(const Navigation::Network* network, const GameObject* owner) {
    if (!network || !owner || !owner->aiInstance)
        return {};
    Navigation::LinkSet* set = Navigation::LinkSetOf(*owner);
    if (!set)
        return {};
    for (Navigation::LinkEntry& entry : set->entries)
        if (entry.network == network)
            return entry.links;
    return {};
}

Navigation::Link* LinkTo(const Navigation::Network* network, const GameObject* owner,
                         const GameObject* target) {
    if (!target)
        return nullptr;
    for (Navigation::Link& link : OwnLinks(network, owner))
        if (link.target == target)
            return &link;
    return nullptr;
}

// a's link to b, else b's link to a.
Navigation::Link* EitherLink(Key key, const ObjectArg& a, const ObjectArg& b) {
    const Navigation::Network* network = Navigation::FindNetwork(key.value);
    Navigation::Link* link = LinkTo(network, a.object, b.object);
    return link ? link : LinkTo(network, b.object, a.object);
}

// The facing of an object: the negated second row of its world matrix.
Math::Vec3 FacingOf(const GameObject& object) {
    const auto& m = object.worldTransform.matrix.m;
    return {-m[1][0], -m[1][1], -m[1][2]};
}

const Navigation::Link* LinkByDirection(const Navigation::Network& network,
                                        std::span<const Navigation::Link> links, std::int32_t mode,
                                        std::int32_t mask, const Selected& selected) {
    const GameObject* self = Live(selected);
    if (!self)
        return nullptr;
    Math::Vec3 direction;
    if (mode == 3) {
        direction = FacingOf(*self);
    } else if (mode == 4) {
        if (!network.root)
            return nullptr;
        direction = FacingOf(*network.root);
    } else {
        if (!self->dynamics)
            return nullptr;
        direction = Math::Normalize3(self->dynamics->Velocity());
    }
    return Links::LinkAlong(links, static_cast<std::uint32_t>(mask), Navigation::ObjectPosition(*self),
                            direction);
}

ObjectRef PickNetworkLink(Key key, ObjectArg owner, std::int32_t mode, std::int32_t index,
                          Selected selected) {
    const Navigation::Network* network = Navigation::FindNetwork(key.value);
    if (!network)
        return {};
    if (!owner.object)
        return RefOf(network->root);
    const std::span<const Navigation::Link> links = OwnLinks(network, owner.object);
    if (links.empty() || mode < 0 || mode > Links::HighestPickMode)
        return {};
    const Navigation::Link* picked = nullptr;
    switch (mode) {
    case 0:
        picked = &links.front();
        break;
    case 1:
        picked = Links::RandomLink(links, static_cast<std::uint32_t>(Core::Random()));
        break;
    case 2:
        picked = Links::CheapestLink(links);
        break;
    case 6:
        picked = index >= 0 && static_cast<std::size_t>(index) < links.size() ? &links[index] : nullptr;
        break;
    default:
        picked = LinkByDirection(*network, links, mode, index, selected);
        break;
    }
    return picked ? RefOf(picked->target) : ObjectRef{};
}

std::int32_t GetNetworkLinkFlags(Key key, ObjectArg owner, ObjectArg target) {
    const Navigation::Link* link = LinkTo(Navigation::FindNetwork(key.value), owner.object, target.object);
    return link ? link->mask : 0;
}

std::int32_t GetNetworkLinkValue(Key key, ObjectArg owner, ObjectArg target) {
    const Navigation::Link* link = LinkTo(Navigation::FindNetwork(key.value), owner.object, target.object);
    return link ? static_cast<std::int8_t>(link->tag) : 0;
}

// The type index of a resource reference (type code 43).
constexpr std::uint16_t ResourceRefType = 9;

// Pushes, as a resource reference, the key of the network of the first entry of the selected object's link
// set: 0 without an entry, 0xFFFFFFFF when the loader does not know the network.
Node* GetFirstNetworkKey(Node* node) {
    const Selected entry{Regs.worldB, Regs.selectedObject};
    ResetSelection();
    const GameObject* self = Live(entry);
    const Navigation::LinkSet* set = self ? Navigation::LinkSetOf(*self) : nullptr;
    std::uint32_t key = 0;
    if (set && !set->entries.empty()) {
        const Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
        const auto known = loader ? loader->KeyOfObject(set->entries.front().network) : std::nullopt;
        key = known ? *known : 0xFFFFFFFFu;
    }
    StackOps::PushWord(ResourceRefType, key);
    return node + 1;
}

ObjectRef GetNetworkObject(Key key) {
    const Navigation::Network* network = Navigation::FindNetwork(key.value);
    return network ? RefOf(network->root) : ObjectRef{};
}

std::int32_t CountNetworkLinks(Key key, ObjectArg owner) {
    return static_cast<std::int32_t>(OwnLinks(Navigation::FindNetwork(key.value), owner.object).size());
}

void SetNetworkLinkCost(Key key, ObjectArg a, ObjectArg b, float cost) {
    if (Navigation::Link* link = EitherLink(key, a, b))
        link->length = cost;
}

float GetNetworkLinkCost(Key key, ObjectArg a, ObjectArg b) {
    const Navigation::Link* link = EitherLink(key, a, b);
    return link ? link->length : 0.0f;
}

std::int32_t HasNetworkLink(Key key, ObjectArg owner, ObjectArg target) {
    return LinkTo(Navigation::FindNetwork(key.value), owner.object, target.object) ? 1 : 0;
}

// The node of the network nearest to the selected object that passes the query filter.
ObjectRef FindNetworkPath(Key key, std::int32_t a, std::int32_t b, std::int32_t c, Selected selected) {
    const GameObject* self = Live(selected);
    if (!self)
        return {};
    const auto filter = [a, b, c](GameObject* node) {
        return Collision::MatchesQueryFilter(*node, static_cast<std::uint32_t>(a),
                                             static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(c));
    };
    return RefOf(Navigation::FindNearestNode(Navigation::FindNetwork(key.value),
                                             Navigation::ObjectPosition(*self), nullptr, filter));
}

constexpr NativeRow NetworkLinkTable[] = {
    Row<PickNetworkLink, Selection::Reset>(9500),
    Row<FindNetworkPath, Selection::Reset>(9502, Game2),
    Row<GetNetworkLinkFlags>(9505),
    HandRow(9507, GetFirstNetworkKey),
    Row<GetNetworkLinkValue>(9509),
    Row<GetNetworkObject>(9510),
    Row<CountNetworkLinks>(9511),
    Row<SetNetworkLinkCost>(9512),
    Row<GetNetworkLinkCost>(9513),
    Row<HasNetworkLink>(9515),
};

} // namespace

NativeRows NetworkLinkRows() {
    return NetworkLinkTable;
}

} // namespace Engine::AI::Natives
