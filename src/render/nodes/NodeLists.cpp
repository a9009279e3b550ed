/*
 * Creates, finds and removes render nodes in a world's three lists, which are divided by id: below
 * 1024, 1024 to 2047, and 2048 upwards. Lookup chooses the list from the id alone, so a node has
 * to sit in the list of its range. Explicit ids come from the caller through CreateInList, the
 * others from counters shared by all worlds.
 */
#include "render/nodes/RenderManagerNode.h"

#include "world/containers/WorldContainer.h"

#include <utility>

namespace vur::ziz {

NodeIdCounters& NodeCounters() {
    static NodeIdCounters counters;
    return counters;
}

namespace {

// Only these types may take a counter id; 23 and 24, for example, are refused.
bool CounterType(std::uint8_t type) {
    return (type >= 1 && type <= 22) || type == 25 || type == 26;
}

// The counter's id, advanced; Auto ids stay within 1024..2047 and AutoHigh ids within 2048..65535.
std::uint16_t NextCounterId(bool high) {
    NodeIdCounters& c = NodeCounters();
    if (high) {
        const std::uint16_t id = c.autoHighId;
        // After 65535 the counter returns to 2048, never entering the lower ranges.
        c.autoHighId = id == 0xFFFF ? 2048 : static_cast<std::uint16_t>(id + 1);
        return id;
    }
    const std::uint16_t id = c.autoId;
    c.autoId = id >= 2047 ? 1024 : static_cast<std::uint16_t>(id + 1);
    return id;
}

} // namespace

std::int32_t RenderManagerNode::CreateInList(NodeList& list, std::uint8_t type, std::uint32_t id,
                                             GameObject* owner) {
    if (id >= 1024 || FindIndex(list, static_cast<std::int32_t>(id)) >= 0)
        return -1;
    std::shared_ptr<RenderManagerNode> node = Create(type, static_cast<std::uint16_t>(id), owner);
    if (!node)
        return -1;
    auto at = list.begin();
    // Keeps ids descending: 7 put into 9, 5, 2 lands before 5. Empty entries are stepped over.
    while (at != list.end() && !(*at && (*at)->id < id))
        ++at;
    list.insert(at, std::move(node));
    return static_cast<std::int32_t>(id);
}

std::int32_t RenderManagerNode::CreateWithCounter(NodeList& list, std::uint8_t type, GameObject* owner,
                                                  bool high) {
    if (!CounterType(type))
        return -1;
    std::shared_ptr<RenderManagerNode> node = Create(type, 0, owner);
    if (!node)
        return -1;
    // The id is drawn only after creation succeeded, so a failure uses none up.
    node->id = NextCounterId(high);
    const std::int32_t id = node->id;
    // Newest nodes stand first, unlike the id order of the explicit list.
    list.insert(list.begin(), std::move(node));
    return id;
}

NodeList& RenderManagerNode::ListForId(WorldContainer& world, std::int32_t id) {
    if (id < 1024)
        return world.nodeLists[ExplicitList];
    if (id < 2048)
        return world.nodeLists[AutoList];
    return world.nodeLists[AutoHighList];
}

std::ptrdiff_t RenderManagerNode::FindIndex(const NodeList& list, std::int32_t id) {
    // Only the low 16 bits are compared; the first match from the front wins.
    const auto wanted = static_cast<std::uint16_t>(id);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] && list[i]->id == wanted)
            return static_cast<std::ptrdiff_t>(i);
    return -1;
}

RenderManagerNode* RenderManagerNode::Find(WorldContainer& world, std::int32_t id) {
    NodeList& list = ListForId(world, id);
    const std::ptrdiff_t at = FindIndex(list, id);
    return at < 0 ? nullptr : list[static_cast<std::size_t>(at)].get();
}

void RenderManagerNode::RemoveById(WorldContainer& world, std::int32_t id) {
    NodeList& list = ListForId(world, id);
    const std::ptrdiff_t at = FindIndex(list, id);
    if (at < 0)
        return;
    RenderManagerNode& node = *list[static_cast<std::size_t>(at)];
    // A flare with fadeOut set stays in its list and is only asked to fade; RemoveAt and ClearList
    // do not wait for that.
    if (node.type == 4 && node.flare.fadeOut) {
        node.flare.fadeOutRequested = 1;
        return;
    }
    RemoveAt(list, static_cast<std::size_t>(at));
}

// The returned position now holds the following node, so a loop can continue there without
// advancing.
std::size_t RenderManagerNode::RemoveAt(NodeList& list, std::size_t position) {
    if (position >= list.size())
        return position;
    // The node is destroyed after the list is whole again, so its destruction never sees a gap.
    std::shared_ptr<RenderManagerNode> removed = std::move(list[position]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(position));
    removed.reset();
    return position;
}

// Nodes leave from the back one by one, with the list tested again after each.
void RenderManagerNode::ClearList(NodeList& list) {
    while (!list.empty())
        list.pop_back();
}

} // namespace vur::ziz
