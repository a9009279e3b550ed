// The media manager's pools: the lowest free index is taken again, and a reset releases what one owner
// made (from the middle of the channel stack, its running clock entries) or everything.
#include "render/nodes/media/MediaManager.h"
#include "render/nodes/media/MediaTick.h"
#include "support/MediaKit.h"

#include <gtest/gtest.h>

namespace {

using namespace Karnwick::Testing;
namespace M = Engine::AI::Media;

// Indices are handed out from 0 up whoever asks, so a gets 0 and 2 and b gets 1. The reset of b
// frees index 1 alone; the next request fills that hole, and only the one after it extends the
// pool to 3.
TEST(MediaManager, AReleasedSlotIsTakenAgainLowestFirstAndFresh) {
    MediaKit kit;
    vur::ziz::GameObject& a = kit.Receiver();
    vur::ziz::GameObject& b = kit.Receiver();
    EXPECT_EQ(MediaKit::Channel(&a), 0);
    EXPECT_EQ(MediaKit::Channel(&b), 1);
    EXPECT_EQ(MediaKit::Channel(&a), 2);
    // Leftovers from b's time: they must be gone when index 1 is handed to a, or the new owner
    // would inherit its selection and clock keys.
    MediaKit::ChannelAt(1).selectable = {4, 5};
    MediaKit::ChannelAt(1).clockKeys[3] = {1};
    M::ResetMedia(&b);
    EXPECT_FALSE(MediaKit::ChannelAt(1).active);
    EXPECT_TRUE(MediaKit::ChannelAt(0).active);
    EXPECT_EQ(MediaKit::Channel(&a), 1);
    const M::Slot& again = MediaKit::ChannelAt(1);
    EXPECT_EQ(again.owner, &a);
    EXPECT_TRUE(again.selectable.empty());
    EXPECT_TRUE(again.clockKeys.empty());
    EXPECT_EQ(again.defaultItem, -1);
    EXPECT_EQ(again.reopenReset, 1u);
    EXPECT_EQ(MediaKit::Channel(&a), 3);

    // Actions, triggers and clock entries follow the same rule.
    EXPECT_EQ(M::AllocateAction(&a, M::Group), 0);
    EXPECT_EQ(M::AllocateAction(&b, M::NoAction), 1);
    EXPECT_EQ(M::AllocateTrigger(&b), 0);
    EXPECT_EQ(M::AllocateTrigger(&a), 1);
    M::ResetMedia(&b);
    // Index 1 was b's and comes back with a different action kind; its target reads -1, as no
    // target has been set.
    EXPECT_EQ(M::AllocateAction(&a, M::SelectTarget), 1);
    EXPECT_EQ(MediaKit::Media().actions[1].targetItem, -1);
    EXPECT_EQ(M::AllocateTrigger(&a), 0);
}

TEST(MediaManager, AnOwnersResetLeavesTheOthersChannelsInStackOrderAndTheirClocksRunning) {
    MediaKit kit;
    vur::ziz::GameObject& a = kit.Receiver();
    vur::ziz::GameObject& b = kit.Receiver();
    const int a0 = MediaKit::Channel(&a), b0 = MediaKit::Channel(&b), a1 = MediaKit::Channel(&a);
    const int b1 = MediaKit::Channel(&b);
    // The owners alternate, so dropping b0 and b1 takes one element from the middle and one from
    // the end; a0 and a1 must close up in their old order.
    MediaKit::Media().channelStack = {a0, b0, a1, b1};
    const int ea = MediaKit::Entry(0, 0, 1'000'000, &a), eb = MediaKit::Entry(0, 0, 1'000'000, &b);
    const int ea2 = MediaKit::Entry(0, 0, 1'000'000, &a);
    // All three entries hang on one key of a channel that a owns, the one made for b too. Its
    // removal below therefore follows the entry's own owner, not the owner of the channel that
    // started it.
    for (const int e : {ea, eb, ea2})
        MediaKit::AddKey(a0, true, 0, e);
    MediaKit::ChannelAt(a0).StartClockKey(0);
    ASSERT_EQ(MediaKit::Media().runningEntries, (std::vector<std::int32_t>{ea, eb, ea2}));

    M::ResetMedia(&b);
    EXPECT_EQ(MediaKit::Media().channelStack, (std::vector<std::int32_t>{a0, a1}));
    EXPECT_EQ(MediaKit::Media().runningEntries, (std::vector<std::int32_t>{ea, ea2}));
    EXPECT_FALSE(MediaKit::Media().clockEntries[eb].active);
    EXPECT_EQ(MediaKit::Media().clockEntries[eb].state, 0u);
    EXPECT_TRUE(MediaKit::ChannelAt(a0).ClockKeyRunning(0));
    M::ResetMedia(&b); // owns nothing now: nothing changes
    EXPECT_EQ(MediaKit::Media().runningEntries.size(), 2u);
}

TEST(MediaManager, AFullResetEmptiesEveryPoolAndTheNextIndexIsZero) {
    MediaKit kit;
    vur::ziz::GameObject& a = kit.Receiver();
    MediaKit::Channel(&a);
    MediaKit::Channel(&a);
    MediaKit::Item(&a);
    MediaKit::Entry(1, 2, 3, &a);
    M::AllocateAction(&a, M::Group);
    M::AllocateTrigger(&a);
    MediaKit::Media().channelStack = {1, 0};
    MediaKit::ChannelAt(0).clockKeys[0] = {0};
    MediaKit::ChannelAt(0).StartClockKey(0);
    // Without an owner everything goes at once; the stack and the running list hold indices into
    // the pools, so they cannot outlive them.
    M::ResetMedia(nullptr);
    const M::MediaManager& m = MediaKit::Media();
    EXPECT_TRUE(m.channels.empty() && m.items.empty() && m.renderNodeSlots.empty() && m.actions.empty() &&
                m.triggers.empty() && m.clockEntries.empty() && m.channelStack.empty() && m.runningEntries.empty());
    // Clearing a vector keeps its storage; capacity 0 shows that the memory was given back too.
    EXPECT_EQ(m.channels.capacity(), 0u);
    EXPECT_EQ(MediaKit::Channel(&a), 0);
    EXPECT_EQ(MediaKit::Item(&a), 0);
    EXPECT_EQ(M::AllocateAction(&a, M::NoAction), 0);
    EXPECT_EQ(M::AllocateTrigger(&a), 0);
    EXPECT_EQ(M::AllocateClockEntry(&a), 0);
}

} // namespace
