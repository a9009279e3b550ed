/*
 * Checks how render nodes are kept in three lists and how ids connect to them. An id selects its
 * list by range alone, so creation must hand out ids that fit the list, or a later lookup would
 * search the wrong one. The tests cover both ways to create a node, by counter and by explicit id,
 * and then lookup, removal and clearing.
 */
#include "render/nodes/RenderManagerNode.h"
#include "support/NodeKit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Karnwick::Testing::NodeKit;
using vur::ziz::AutoHighList;
using vur::ziz::AutoList;
using vur::ziz::ExplicitList;
using Node = vur::ziz::RenderManagerNode;

// Ids below 1024 belong to the explicit list, 1024 to 2047 to the auto list and anything from 2048
// up to the high list, even past 16 bits. A negative id counts as explicit.
TEST(RenderNodeLists, AnIdNamesItsListByRangeAlone) {
    NodeKit kit;
    const struct {
        int id;
        int list;
    } cases[] = {{0, ExplicitList}, {1023, ExplicitList}, {1024, AutoList},       {2047, AutoList},
                 {2048, AutoHighList}, {65535, AutoHighList}, {70000, AutoHighList}, {-1, ExplicitList}};
    for (const auto& c : cases)
        EXPECT_EQ(&Node::ListForId(kit.World(), c.id), &kit.List(c.list)) << c.id;
}

// A counter creation puts the new node at the front, so ids read newest first. When it is refused
// it returns -1.
TEST(RenderNodeLists, CountersGiveIdsAtTheFrontAndWrapWithinTheirRanges) {
    NodeKit kit;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Node::CreateWithCounter(kit.List(AutoList), 1, nullptr, false), 1024 + i);
    EXPECT_EQ(kit.Ids(AutoList), (std::vector<int>{1026, 1025, 1024}));

    // Refused and failed creations take no id.
    EXPECT_EQ(Node::CreateWithCounter(kit.List(AutoList), 3, nullptr, false), -1);
    EXPECT_EQ(Node::CreateWithCounter(kit.List(AutoList), 16, nullptr, false), -1);
    EXPECT_EQ(Node::CreateWithCounter(kit.List(AutoList), 24, nullptr, false), -1);
    EXPECT_EQ(Node::CreateWithCounter(kit.List(AutoList), 20, nullptr, false), -1); // needs an owner
    // Three nodes took 1024 to 1026; the four refusals left the counter alone.
    EXPECT_EQ(vur::ziz::NodeCounters().autoId, 1027);

    // After 2047 the Auto counter starts again at 1024, so its nodes stay findable in the Auto list.
    vur::ziz::NodeCounters().autoId = 2047;
    EXPECT_EQ(Node::CreateWithCounter(kit.List(AutoList), 1, nullptr, false), 2047);
    // The first node with id 1024 is still in the list: the counter does not look for ids in use.
    EXPECT_EQ(Node::CreateWithCounter(kit.List(AutoList), 1, nullptr, false), 1024);
    ASSERT_NE(Node::Find(kit.World(), 2047), nullptr);

    vur::ziz::NodeCounters().autoHighId = 65535;
    EXPECT_EQ(Node::CreateWithCounter(kit.List(AutoHighList), 26, nullptr, true), 65535);
    EXPECT_EQ(Node::CreateWithCounter(kit.List(AutoHighList), 26, nullptr, true), 2048);
    EXPECT_EQ(kit.Ids(AutoHighList), (std::vector<int>{2048, 65535}));
}

// Explicit creation sorts by id and returns -1 for an id in use, an id outside the range or a type
// it refuses, leaving the list as it was.
TEST(RenderNodeLists, ExplicitIdsStayInDescendingOrderAndUnique) {
    NodeKit kit;
    vur::ziz::NodeList& list = kit.List(ExplicitList);
    for (const int id : {3, 9, 5})
        EXPECT_EQ(Node::CreateInList(list, 1, static_cast<std::uint32_t>(id), nullptr), id);
    EXPECT_EQ(kit.Ids(ExplicitList), (std::vector<int>{9, 5, 3}));
    EXPECT_EQ(Node::CreateInList(list, 1, 5, nullptr), -1);
    EXPECT_EQ(Node::CreateInList(list, 1, 1024, nullptr), -1);
    EXPECT_EQ(Node::CreateInList(list, 16, 7, nullptr), -1);
    EXPECT_EQ(kit.Ids(ExplicitList), (std::vector<int>{9, 5, 3}));
    EXPECT_EQ(Node::CreateInList(list, 24, 1023, nullptr), 1023); // panels only by explicit id
    EXPECT_EQ(kit.Ids(ExplicitList), (std::vector<int>{1023, 9, 5, 3}));
}

// Three nodes share one id and null entries stand before them, so lookup has to step over nulls
// and stop at the first match.
TEST(RenderNodeLists, LookupAndRemovalReachTheFirstNodeOfAnIdOnly) {
    NodeKit kit;
    vur::ziz::NodeList& list = kit.List(AutoList);
    for (const std::uint8_t type : {1, 2, 9}) {
        list.push_back(Node::Create(type, 1500, nullptr));
        list.insert(list.begin(), nullptr);
    }
    EXPECT_EQ(Node::Find(kit.World(), 1500)->type, 1);
    // Cut to 16 bits this id would be 1500 again and wrongly find the node.
    EXPECT_EQ(Node::Find(kit.World(), 1500 + 65536), nullptr); // a larger id names AutoHigh
    Node::RemoveById(kit.World(), 1500);
    EXPECT_EQ(Node::Find(kit.World(), 1500)->type, 2);
    // Three nodes and three nulls made six entries; one removal leaves five.
    EXPECT_EQ(list.size(), 5u);

    // A glow sprite that fades out is asked to, and stays.
    list.insert(list.begin(), Node::Create(4, 1600, nullptr));
    list.front()->flare.fadeOut = 1;
    Node::RemoveById(kit.World(), 1600);
    ASSERT_EQ(Node::Find(kit.World(), 1600), list.front().get());
    EXPECT_EQ(list.front()->flare.fadeOutRequested, 1);

    // Unlike RemoveById, RemoveAt takes the fading sprite away at once, and a null entry is at the
    // front.
    EXPECT_EQ(Node::RemoveAt(list, 0), 0u);
    EXPECT_EQ(list.front(), nullptr);
    Node::ClearList(list);
    EXPECT_TRUE(list.empty());
}

} // namespace
