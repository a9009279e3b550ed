// Navigation networks: a network names one root game object, and every object that takes part carries a
// link set that lists, per network it belongs to, directed links to other objects. The objects of a
// network are its root and everything reachable from it through links of entries naming that network.
#pragma once

#include <cstdint>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Navigation {

struct Network {
    vur::ziz::GameObject* root = nullptr; // filled by the request queue
};

struct NetworkSet {
    std::vector<Network*> networks;
    std::uint8_t owning = 1; // 1: read from a resource; 0: an aggregate that borrows its pointers
};

struct Link {
    std::uint16_t mask = 0; // bits scripts match against a request mask
    std::uint8_t tag = 0;
    float length = 0.0f; // distance to the target, measured by ComputeLinkLengths
    vur::ziz::GameObject* target = nullptr;
};

struct LinkEntry {
    Network* network = nullptr; // null when the network was not loaded when the links were
    std::vector<Link> links;
};

// An object's links, owned through LinkSets and referenced by the object's link set slot.
struct LinkSet {
    std::vector<LinkEntry> entries;
};

} // namespace Engine::Navigation
