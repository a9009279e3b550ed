/*
 * Looks up loaded networks and walks their link graphs. FindNearestNode and ComputeLinkLengths
 * both start at a network's root and use an explicit stack with a visited set, so cycles end and
 * long chains do not deepen the call stack. They differ in reach: the first follows all entries of
 * an object that name the network, the second just the first such entry. Both use the objects'
 * positions at the time of the call, so stored link lengths do not follow later movement.
 */
#include "navigation/NetworkResources.h"
#include "navigation/ObjectAccess.h"
#include "resources/GameResourceLoader.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace Engine::Navigation {
namespace {

float Distance(const Math::Vec3& a, const Math::Vec3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The object's first entry naming the network; only an active object with a link set has one.
LinkEntry* FirstEntryFor(const vur::ziz::GameObject* object, const Network* network) {
    if (!object || !IsActive(*object))
        return nullptr;
    LinkSet* links = LinkSetOf(*object);
    if (!links)
        return nullptr;
    for (LinkEntry& entry : links->entries)
        if (entry.network == network)
            return &entry;
    return nullptr;
}

} // namespace

Network* FindNetwork(std::uint32_t key) {
    if (!NetworkBackend || key == 0)
        return nullptr;
    // An empty optional and a stored null both count as not loaded.
    const std::optional<void*> loaded = NetworkBackend->FindLoaded(NetworkBackend->ResolveKey(key));
    if (!loaded || !*loaded)
        return nullptr;
    // The loader hands back an untyped pointer; finding it in Networks proves that it is a
    // Network, so the key of another kind of resource gives null.
    const auto it = std::find_if(Networks.begin(), Networks.end(),
                                 [&](const auto& network) { return network.get() == *loaded; });
    return it == Networks.end() ? nullptr : it->get();
}

vur::ziz::GameObject* FindNearestNode(const Network* network, const Math::Vec3& point,
                                      const vur::ziz::GameObject* excluded,
                                      const std::function<bool(vur::ziz::GameObject*)>& filter) {
    if (!network || !network->root)
        return nullptr;
    std::unordered_set<const vur::ziz::GameObject*> visited;
    std::vector<vur::ziz::GameObject*> stack{network->root};
    vur::ziz::GameObject* best = nullptr;
    float bestDistance = 0.0f;
    while (!stack.empty()) {
        vur::ziz::GameObject* object = stack.back();
        stack.pop_back();
        // Objects are marked when popped, not when pushed, which keeps true depth-first order. One
        // may wait on the stack several times, but it is handled once.
        if (!object || !visited.insert(object).second)
            continue;
        // An excluded or rejected object is still walked through, and an inactive one can be
        // chosen although its links are not followed.
        if (object != excluded && filter(object)) {
            const float d = Distance(ObjectPosition(*object), point);
            if (!best || d < bestDistance) {
                best = object;
                bestDistance = d;
            }
        }
        const LinkSet* links = IsActive(*object) ? LinkSetOf(*object) : nullptr;
        if (!links)
            continue;
        // Pushed in reverse because the stack pops the last first: links A, B go on as B, A, and A
        // is visited first.
        for (auto entry = links->entries.rbegin(); entry != links->entries.rend(); ++entry) {
            if (entry->network != network)
                continue;
            for (auto link = entry->links.rbegin(); link != entry->links.rend(); ++link)
                stack.push_back(link->target);
        }
    }
    return best;
}

void ComputeLinkLengths(const NetworkSet* set) {
    if (!set)
        return;
    // A paused position in the walk: next is the index of the entry's first link not yet measured.
    struct Frame {
        vur::ziz::GameObject* object;
        LinkEntry* entry;
        std::size_t next;
    };
    std::unordered_set<const vur::ziz::GameObject*> visited;
    std::vector<Frame> stack;
    for (const Network* network : set->networks) {
        if (!network || !network->root)
            continue;
        // An object may belong to several networks through different entries, so marks from one
        // network must not carry over.
        visited.clear();
        stack.clear();
        visited.insert(network->root);
        if (LinkEntry* entry = FirstEntryFor(network->root, network))
            stack.push_back({network->root, entry, 0});
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next == top.entry->links.size()) {
                stack.pop_back();
                continue;
            }
            // The index advances before the push below, which may reallocate the stack and
            // invalidate top. The link reference stays valid because it points into the entry.
            Link& link = top.entry->links[top.next++];
            if (!link.target)
                continue;
            // Measured before the visited test, so links back to known objects get a length too.
            // With A linking to B and B back to A, both links are measured but A is not entered
            // again.
            link.length = Distance(ObjectPosition(*top.object), ObjectPosition(*link.target));
            if (visited.insert(link.target).second)
                if (LinkEntry* next = FirstEntryFor(link.target, network))
                    stack.push_back({link.target, next, 0});
        }
    }
}

} // namespace Engine::Navigation
