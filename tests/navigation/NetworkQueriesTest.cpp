/*
 * Builds small graphs of game objects by hand and checks the nearest node search and the measuring
 * of link lengths. Both start at the root of a network and follow only the link entries that
 * belong to it. They stop at objects that are not active and at ones already visited, so cycles
 * end. The fixture owns the objects and their link sets, and the tests refer to them by letter.
 * Nodes must be created before they are linked, because unknown letters throw.
 */
#include "navigation/NetworkResources.h"

#include "support/NavigationFixtures.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>

namespace Nav = Engine::Navigation;
using namespace Karnwick::Testing;

namespace {

// Objects named by letters, linked by hand; link sets are owned here, not by the navigation lists.
class Networks : public ::testing::Test {
protected:
    // The map keeps ownership and the raw pointer is for linking. Using a letter again would
    // destroy the earlier object.
    vur::ziz::GameObject* Node(char name, float x, float y, float z = 0, bool active = true) {
        objects[name] = NodeObject(x, y, z, active);
        return objects[name].get();
    }
    // Adds an entry for the network to the object's link set, linking to the named targets in order.
    Nav::LinkEntry& Links(char from, const Nav::Network* network, const std::string& targets) {
        // The returned reference lets a test read the lengths later. It holds only up to eight
        // entries per object, since a ninth would move them all.
        auto& set = sets[from];
        if (!set) {
            set = std::make_unique<Nav::LinkSet>();
            set->entries.reserve(8); // entries handed out stay where they are
        }
        objects.at(from)->resourceSlots.navigation = set.get();
        Nav::LinkEntry& entry = set->entries.emplace_back();
        entry.network = const_cast<Nav::Network*>(network);
        // The letter '0' makes a link without a target. Lengths start at -1, which no distance can
        // equal, so an unmeasured link shows.
        for (char t : targets)
            entry.links.push_back({0, 0, -1.0f, t == '0' ? nullptr : objects.at(t).get()});
        return entry;
    }
    // An object that the fixture does not own comes out as "?", which keeps failure messages
    // readable.
    std::string Name(const vur::ziz::GameObject* object) const {
        for (const auto& [name, owned] : objects)
            if (owned.get() == object)
                return std::string(1, name);
        return object ? "?" : "null";
    }

    NavigationState navigation{1};
    std::map<char, std::unique_ptr<vur::ziz::GameObject>> objects;
    std::map<char, std::unique_ptr<Nav::LinkSet>> sets;
    Nav::Network network;
    Nav::Network other;
    std::function<bool(vur::ziz::GameObject*)> any = [](vur::ziz::GameObject*) { return true; };
};

TEST_F(Networks, NearestAcceptedNodeOverTheNetworksLinks) {
    network.root = Node('r', 0, 0);
    Node('a', 10, 0);
    Node('b', 4, 0, 3);
    Node('c', 1, 1);
    Node('x', 0.5f, 0); // linked only through another network
    Links('r', &other, "x");
    Links('r', &network, "a");
    Links('a', &network, "b0");
    Links('b', &network, "cr");

    EXPECT_EQ(Name(Nav::FindNearestNode(&network, {0, 0, 0}, nullptr, any)), "r");
    // With r excluded, c wins at a distance of about 1.41. The object x is closer at 0.5 but
    // belongs to the other network.
    EXPECT_EQ(Name(Nav::FindNearestNode(&network, {0, 0, 0}, objects['r'].get(), any)), "c")
        << "the excluded object is never returned";
    // Here b is 3 away through its height, and c is about 3.16 away.
    EXPECT_EQ(Name(Nav::FindNearestNode(&network, {4, 0, 0}, nullptr, any)), "b")
        << "distance in three dimensions";
    // Only a lies beyond x = 5. The search reaches it through r, which the filter rejects, so
    // rejected nodes are still walked through.
    auto farOnly = [](vur::ziz::GameObject* o) { return o->worldTransform.matrix.m[3][0] > 5; };
    EXPECT_EQ(Name(Nav::FindNearestNode(&network, {0, 0, 0}, nullptr, farOnly)), "a");
    auto none = [](vur::ziz::GameObject*) { return false; };
    EXPECT_EQ(Nav::FindNearestNode(&network, {0, 0, 0}, nullptr, none), nullptr);
    EXPECT_EQ(Nav::FindNearestNode(&other, {0, 0, 0}, nullptr, any), nullptr) << "a network without a root";
    EXPECT_EQ(Nav::FindNearestNode(nullptr, {0, 0, 0}, nullptr, any), nullptr);
    EXPECT_THROW(Nav::FindNearestNode(&network, {0, 0, 0}, nullptr, {}), std::bad_function_call);
}

TEST_F(Networks, TiesGoToTheFirstNodeInDepthFirstOrder) {
    network.root = Node('r', 50, 0);
    Node('a', 0, 1);
    Node('b', 0, -1);
    Node('c', 1, 0);
    Node('d', -1, 0);
    Links('r', &network, "ab");
    Links('a', &network, "c");
    Links('b', &network, "d");
    // Order of visits: r, a, c, b, d; a, b, c and d all lie 1 from the origin.
    std::string visits;
    // The filter also records the order of calls. It is called once per node, even after a best
    // one is known, and a later node replaces that one only if it is strictly nearer.
    auto record = [&](vur::ziz::GameObject* o) {
        visits += Name(o);
        return o != objects['r'].get();
    };
    EXPECT_EQ(Name(Nav::FindNearestNode(&network, {0, 0, 0}, nullptr, record)), "a");
    EXPECT_EQ(visits, "racbd");
}

TEST_F(Networks, InactiveNodesCountButLeadNowhereAndCyclesEnd) {
    network.root = Node('r', 0, 0);
    Node('a', 5, 0, 0, false);
    Node('b', 1, 0);
    Links('r', &network, "ar");
    Links('a', &network, "b"); // never followed: a is not active
    EXPECT_EQ(Name(Nav::FindNearestNode(&network, {5, 0, 0}, nullptr, any)), "a");
    // The object b lies exactly on this point but can only be reached through a, so r wins at 1
    // against 4. The link from r to itself covers the shortest cycle.
    EXPECT_EQ(Name(Nav::FindNearestNode(&network, {1, 0, 0}, nullptr, any)), "r");
}

TEST_F(Networks, LinkLengthsFromTheRootOncePerObject) {
    network.root = Node('r', 0, 0);
    Node('a', 3, 4);
    Node('b', 3, 0);
    Node('c', 0, 0, 2, false);
    Links('r', &network, "a");
    Nav::LinkEntry& fromA = Links('a', &network, "br0");
    Nav::LinkEntry& secondOfA = Links('a', &network, "r");
    Nav::LinkEntry& otherOfA = Links('a', &other, "b");
    Links('b', &network, "ac");
    Nav::LinkEntry& fromC = Links('c', &network, "r");

    Nav::NetworkSet set;
    // The null entry and the network without a root are passed over, and the third is still
    // measured.
    set.networks = {nullptr, &other, &network};
    Nav::ComputeLinkLengths(&set);
    EXPECT_EQ(sets['r']->entries[0].links[0].length, 5.0f);
    EXPECT_EQ(fromA.links[0].length, 4.0f);
    EXPECT_EQ(fromA.links[1].length, 5.0f) << "a link to a visited object is still measured";
    EXPECT_EQ(fromA.links[2].length, -1.0f) << "a link without a target";
    EXPECT_EQ(secondOfA.links[0].length, -1.0f) << "only the first entry of a network is followed";
    EXPECT_EQ(otherOfA.links[0].length, -1.0f) << "another network, without a root";
    EXPECT_EQ(sets['b']->entries[0].links[0].length, 4.0f);
    // From (3, 0, 0) to (0, 0, 2) is sqrt(9 + 4). The target c is not active, but links leading to
    // it are measured.
    EXPECT_EQ(sets['b']->entries[0].links[1].length, std::sqrt(13.0f));
    EXPECT_EQ(fromC.links[0].length, -1.0f) << "an inactive object's links are not walked";
    // A null set is accepted and does nothing.
    Nav::ComputeLinkLengths(nullptr);
}

} // namespace
