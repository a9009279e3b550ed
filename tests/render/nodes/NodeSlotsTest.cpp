/*
 * Checks how slots are made, flagged, reset and looked up on a node's slot panel. SetSlot fills a
 * place in the panel, SetSlotFlags and ResetSlotFlash change the slot found there, and FindSlot
 * goes from a world and a node id to a slot. The index limit and the flash reset depend on the
 * game number given to NodeKit, so a kit is built before any slot call.
 */
#include "core/AppState.h"
#include "render/nodes/RenderManagerNode.h"
#include "support/NodeKit.h"

#include <gtest/gtest.h>

namespace {

using Karnwick::Testing::NodeKit;
using Node = vur::ziz::RenderManagerNode;

TEST(RenderNodeSlots, SlotsStayWithinTheGamesLimit) {
    const struct {
        int game;
        int index;
        bool made;
    } cases[] = {{0, 63, true}, {0, 64, false}, {1, 64, false}, {2, 70, true}, {2, 89, true}, {2, 90, false},
                 {1, -1, false}};
    for (const auto& c : cases) {
        NodeKit kit(c.game);
        Node::SlotPanel panel;
        Node::SetSlot(panel, c.index, 1, 1, 0, 0, 1, 1, 2, 3);
        // The range is tested first so that -1 and 90 are not used as an index into slots.
        const bool made = c.index >= 0 && c.index < 90 && panel.slots[c.index] != nullptr;
        EXPECT_EQ(made, c.made) << c.game << " " << c.index;
    }
}

TEST(RenderNodeSlots, FlagWordsKeepUnnamedBitsAndFlashesEndByGame) {
    for (const int game : {0, 1}) {
        NodeKit kit(game);
        Node::SlotPanel panel;
        Node::SetSlot(panel, 4, 0, 0x20 | 0x1 | 0x10000, 0, 0, 1, 1, 0, 0);
        Node::Slot* first = panel.slots[4].get();
        Node::SetSlot(panel, 4, 2, 0x6, 0, 0, 1, 1, 0, 0); // the second record replaces the first
        Node::Slot& slot = *panel.slots[4];
        // The old pointer is compared as an address and not read, since the panel has replaced
        // that slot.
        EXPECT_NE(&slot, first);
        EXPECT_EQ(Node::SlotFlags(slot), 0x6u);
        // The second argument is set and the third cleared: 0x6 without 0x4 is 0x2, and adding
        // 0x30020 gives 0x30022. Of these bits, extraFlags holds just 0x20.
        Node::SetSlotFlags(slot, 0x20 | 0x30000, 0x4);
        EXPECT_EQ(slot.extraFlags, 0x20u);
        EXPECT_EQ(Node::SlotFlags(slot), 0x30022u);
        slot.level = 9.0;
        slot.flashActive = 1;
        Node::ResetSlotFlash(slot);
        EXPECT_EQ(slot.flashActive, 0);
        EXPECT_EQ(slot.level, 0.0);
        // Both games drop 0x30000; game 1 drops 0x2 as well.
        EXPECT_EQ(Node::SlotFlags(slot), game == 0 ? 0x22u : 0x20u);
    }
}

TEST(RenderNodeSlots, FindSlotSearchesTheIdsListAndStopsAtItsFirstNode) {
    NodeKit kit;
    vur::ziz::NodeList& autoList = kit.List(vur::ziz::AutoList);
    autoList.push_back(Node::Create(1, 1500, nullptr));
    autoList.push_back(Node::Create(24, 1500, nullptr));
    autoList.push_back(Node::Create(24, 1501, nullptr));
    kit.List(vur::ziz::ExplicitList).push_back(Node::Create(24, 1500 & 1023, nullptr));
    // The braces hold copies of shared pointers, so SetSlot still reaches the nodes in the lists.
    for (auto& node : {autoList[1], autoList[2], kit.List(vur::ziz::ExplicitList)[0]})
        Node::SetSlot(node->slotPanel, 2, 0, 1, 0, 0, 1, 1, 0, 0);
    EXPECT_EQ(Node::FindSlot(&kit.World(), 1500, 2), nullptr); // the first 1500 is a beam
    EXPECT_EQ(Node::FindSlot(&kit.World(), 1501, 2), autoList[2]->slotPanel.slots[2].get());
    EXPECT_EQ(Node::FindSlot(&kit.World(), 1501 + 65536, 2), nullptr); // names AutoHigh
    EXPECT_EQ(Node::FindSlot(&kit.World(), 1501, 3), nullptr);
    EXPECT_EQ(Node::FindSlot(&kit.World(), 1501, 64), nullptr);
    // 1500 & 1023 is 476, an id that is looked up in ExplicitList, whereas 1501 is looked up in
    // AutoList.
    EXPECT_EQ(Node::FindSlot(&kit.World(), 1500 & 1023, 2),
              kit.List(vur::ziz::ExplicitList)[0]->slotPanel.slots[2].get());
    EXPECT_EQ(Node::FindSlot(nullptr, 1501, 2), nullptr);
}

} // namespace
