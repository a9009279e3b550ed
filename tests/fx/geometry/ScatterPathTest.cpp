// The scatter's path: the polyline along a loaded navigation network's first links.
#include "fx/geometry/Scatter.h"
#include "navigation/NavigationArchive.h"
#include "navigation/NetworkResources.h"
#include "navigation/ObjectAccess.h"
#include "support/NavigationWriters.h"
#include "world/objects/GameObject.h"

#include <cmath>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Karnwick::Testing;
namespace Geo = Engine::FX::EffectGeometry;
namespace Nav = Engine::Navigation;
using Engine::Math::Vec3;

// Builds small navigation networks in an archive and checks the points and directions that
// BuildPathPolyline makes from them. Network writes the resources, opens the archive, registers
// the node objects, then loads the network and each node's links. The test then gives the shape
// the network key and builds the path.
constexpr std::uint32_t NetworkKey = 0x5100;
constexpr std::uint32_t LinksKey = 0x5200;
constexpr std::uint32_t NodeKey = 0x6000;

class ScatterPath : public NavigationArchiveTest {
protected:
    // Nodes 0..n-1 along x (node i at (2i, 0, i)); node i's first link of the network goes to next[i]
    // (none for -1), preceded by a link of another network.
    void Network(const std::vector<int>& next) {
        BigWriter big;
        big.Entry(NetworkKey, NetworkResource(NodeKey));
        for (std::size_t i = 0; i < next.size(); ++i) {
            std::vector<LinkItem> own;
            // The second link leads back to node 0, so a walk taking anything but the first link
            // gives wrong points. With -1 the list stays empty and the walk ends there.
            if (next[i] >= 0)
                own = {{1, NodeKey + static_cast<std::uint32_t>(next[i]), 0}, {1, NodeKey, 0}};
            // The other network's group comes first and leads to node 1. Using it by mistake would
            // carry the chain on past its last node.
            big.Entry(LinksKey + static_cast<std::uint32_t>(i),
                      LinksResource({{NetworkKey + 9, {{1, NodeKey + 1, 0}}}, {NetworkKey, own}}));
        }
        Open(big);
        for (std::size_t i = 0; i < next.size(); ++i) {
            const auto k = static_cast<float>(i);
            nodes.push_back(NodeObject(2 * k, 0, k));
            // The loader gets a raw pointer while nodes keeps ownership. Growing the vector moves
            // the unique_ptrs, not the objects, so registered pointers stay good.
            loader->Register(loader->ResolveKey(NodeKey + static_cast<std::uint32_t>(i)), nodes.back().get());
        }
        Nav::Network* network = nullptr;
        Load(NetworkKey, &network, Nav::ReadNetwork);
        // A fatal assertion in a helper returns from the helper alone; the calling test carries
        // on.
        ASSERT_NE(network, nullptr);
        for (std::size_t i = 0; i < next.size(); ++i)
            Load(LinksKey + static_cast<std::uint32_t>(i), &Nav::LinkSetSlot(*nodes[i]), Nav::ReadLinks);
    }

    std::vector<std::unique_ptr<vur::ziz::GameObject>> nodes;
};

TEST_F(ScatterPath, ThePolylineFollowsFirstLinksOfItsNetworkUpTo49Points) {
    const struct Case {
        const char* name;
        std::vector<int> next;
        std::size_t points;
    } cases[] = {
        {"a chain of three", {1, 2, -1}, 3},
        {"a loop stops at 49 points", {1, 2, 0}, 49},
        {"one node is no path", {-1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture. Without the clear, new nodes would be appended and nodes[i]
        // would still name objects of the earlier case.
        nodes.clear();
        NavigationState::ReleaseAll();
        Network(c.next);
        Engine::FX::EffectShape::Parameters shape;
        shape.pathMode = 1;
        shape.pathNetworkKey = NetworkKey;
        Geo::BuildPathPolyline(shape);
        // A path with no points still counts as built, so the optional holds an empty list.
        ASSERT_TRUE(shape.pathPoints.has_value());
        ASSERT_EQ(shape.pathPoints->size(), c.points);
        // Directions lie between points, so there is one fewer; the test for zero keeps the
        // unsigned subtraction from wrapping.
        EXPECT_EQ(shape.pathDirections.size(), c.points ? c.points - 1 : 0);
        for (std::size_t k = 0; k < c.points; ++k)
            EXPECT_EQ((*shape.pathPoints)[k].x, 2.0f * static_cast<float>(k % c.next.size())) << k;
        if (c.points > 1) {
            // The step from node 0 to node 1 is (2, 0, 1), of length sqrt(5), and directions are
            // unit vectors.
            const float s = 1.0f / std::sqrt(5.0f);
            EXPECT_FLOAT_EQ(shape.pathDirections[0].x, 2 * s);
            EXPECT_FLOAT_EQ(shape.pathDirections[0].z, s);
        }
        // Built once: a second call keeps the polyline.
        shape.pathNetworkKey = 0;
        Geo::BuildPathPolyline(shape);
        EXPECT_EQ(shape.pathPoints->size(), c.points);
    }
}

} // namespace
