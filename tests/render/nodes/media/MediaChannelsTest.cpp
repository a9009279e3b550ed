// The channel state machine through the media tick: opening, the active state running the selected
// item's actions, suspending under a pushed channel and resuming, closing, replacing, overlays, and the
// selection that moves on when its item is released.
#include "ai/objects/MessageInbox.h"
#include "core/AppState.h"
#include "render/nodes/media/MediaManager.h"
#include "render/nodes/media/MediaTick.h"
#include "support/MediaKit.h"
#include "support/SessionSounds.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

namespace {

using namespace Karnwick::Testing;
namespace M = Engine::AI::Media;
using Stack = std::vector<std::int32_t>;

// Channels, items, actions and clock entries are handled as integer slots into the shared media
// state, and the tests see whose actions ran by reading the owner's inbox. The third argument of
// OpenChannel decides how a channel joins the stack: 0 pushes it and suspends the one below, 2
// lays it over a parent that stays active, and 3 closes what is open first.
struct MediaChannels : testing::Test {
    MediaKit kit;
    vur::ziz::GameObject& owner = kit.Receiver();

    // A channel with one selectable item that sends a message of the kind when selected and active.
    int Screen(int& item, std::uint32_t kind) {
        const int c = MediaKit::Channel(&owner);
        item = MediaKit::Item(&owner);
        MediaKit::Add(c, item);
        MediaKit::ItemAt(item).actions.push_back(MediaKit::MessageAction(&owner, kind));
        return c;
    }
    // Hangs a timed entry of the given length on one clock key. The flag says whether the slot is
    // a channel's or an item's, as the two are numbered separately.
    int KeyEntry(int slot, bool channel, int key, std::uint32_t micros) {
        const int e = MediaKit::Entry(0, 0, micros, &owner);
        MediaKit::AddKey(slot, channel, key, e);
        return e;
    }
    // Moves the wall clock before ticking, so the tick already sees the new time. A step of 1
    // serves to run one more tick without using up an entry's length.
    void Later(std::uint64_t micros) {
        kit.SetWallMicros(kit.WallMicros() + micros);
        MediaKit::Tick();
    }
    // Gives the newest message's kind, or 0 for an empty inbox, which is why the tests use kinds
    // other than 0.
    std::uint32_t LastKind() const {
        const auto& inbox = *owner.resourceSlots.inbox;
        return inbox.count ? inbox.slots[inbox.count - 1].kind : 0;
    }
};

TEST_F(MediaChannels, OpeningWaitsForItsKeyZeroEntriesThenHighlightsAndRunsTheSelectedItemsActions) {
    int item = -1;
    const int c = Screen(item, 70);
    KeyEntry(c, true, M::ClockKey::Opening, 100'000);
    M::OpenChannel(c, true, 0, -2);
    EXPECT_EQ(MediaKit::Media().channelStack, Stack{c});
    EXPECT_EQ(MediaKit::StateOf(c), M::Opening);
    EXPECT_EQ(MediaKit::ChannelAt(c).selectedItem, item);
    Later(50'000);
    EXPECT_EQ(MediaKit::StateOf(c), M::Opening);
    Later(100'000); // the entry ends in this tick's clock
    // The state changes one tick after the entry has run out, and the item's action runs one tick
    // after that. The empty inbox below pins down this second delay.
    Later(1);
    EXPECT_EQ(MediaKit::StateOf(c), M::Active);
    EXPECT_TRUE(MediaKit::Highlighted(item));
    EXPECT_EQ(MediaKit::InboxCount(owner), 0u);
    Later(1);
    EXPECT_EQ(MediaKit::InboxCount(owner), 1u);
    EXPECT_EQ(LastKind(), 70u);
}

TEST_F(MediaChannels, APushedChannelSuspendsItsParentAndItsCloseResumesIt) {
    int ia = -1, ib = -1;
    const int a = Screen(ia, 1), b = Screen(ib, 2);
    KeyEntry(a, true, M::ClockKey::Suspending, 100'000);
    KeyEntry(a, true, M::ClockKey::Resuming, 100'000);
    M::OpenChannel(a, true, 0, -2);
    MediaKit::Tick();
    ASSERT_EQ(MediaKit::StateOf(a), M::Active);

    // The push takes the parent's highlight away at once, but the new channel stays in Opening
    // until the parent's 100'000 entry has run out and it is Suspended. It becomes Active a tick
    // later, so the two are not active together.
    M::OpenChannel(b, true, 0, -2);
    EXPECT_EQ(MediaKit::Media().channelStack, (Stack{a, b}));
    EXPECT_EQ(MediaKit::ChannelAt(b).parent, a);
    EXPECT_EQ(MediaKit::StateOf(a), M::Suspending);
    EXPECT_FALSE(MediaKit::Highlighted(ia));
    Later(1);
    EXPECT_EQ(MediaKit::StateOf(a), M::Suspending);
    EXPECT_EQ(MediaKit::StateOf(b), M::Opening) << "not ready while its parent suspends";
    Later(100'000);
    Later(1);
    EXPECT_EQ(MediaKit::StateOf(a), M::Suspended);
    Later(1);
    EXPECT_EQ(MediaKit::StateOf(b), M::Active);
    EXPECT_TRUE(MediaKit::Highlighted(ib));
    Later(1);
    EXPECT_EQ(LastKind(), 2u) << "the top's item runs, the suspended one's does not";

    // Closing mirrors the push: the parent gets its highlight back at once, yet the closing
    // channel, which has no entry of its own, still waits for the parent's resuming entry. It
    // leaves the stack in the tick after the parent becomes Active.
    M::CloseChannel(b, 0, -1, 1);
    EXPECT_EQ(MediaKit::StateOf(b), M::Closing);
    EXPECT_EQ(MediaKit::StateOf(a), M::Resuming);
    EXPECT_TRUE(MediaKit::Highlighted(ia));
    EXPECT_FALSE(MediaKit::Highlighted(ib));
    Later(1);
    Later(100'000);
    EXPECT_EQ(MediaKit::StateOf(b), M::Closing) << "its parent was still resuming";
    Later(1);
    EXPECT_EQ(MediaKit::StateOf(a), M::Active);
    EXPECT_EQ(MediaKit::StateOf(b), M::Closing) << "not ready in the tick its parent became active";
    Later(1);
    EXPECT_EQ(MediaKit::StateOf(b), M::Closed);
    EXPECT_EQ(MediaKit::Media().channelStack, Stack{a});
    const std::uint32_t count = MediaKit::InboxCount(owner);
    Later(1);
    EXPECT_EQ(LastKind(), 1u);
    EXPECT_EQ(MediaKit::InboxCount(owner), count + 1);
}

TEST_F(MediaChannels, ReplacingAllClosesAParentlessTopEmptiesTheStackAndThenOpensTheNewChannel) {
    int ia = -1, ib = -1;
    const int a = Screen(ia, 1), b = Screen(ib, 2);
    KeyEntry(a, true, M::ClockKey::Closing, 100'000);
    M::OpenChannel(a, true, 0, -2);
    MediaKit::Tick();
    // The new channel is held back, still Closed and off the stack, until the old one's closing
    // entry ends. Both changes then happen in one tick, and the new channel has parent -1 because
    // the stack was emptied first.
    M::OpenChannel(b, true, 3, -2);
    EXPECT_EQ(MediaKit::StateOf(a), M::Closing);
    EXPECT_EQ(MediaKit::StateOf(b), M::Closed);
    EXPECT_EQ(MediaKit::Media().channelStack, Stack{a});
    Later(1);
    Later(100'000);
    Later(1);
    EXPECT_EQ(MediaKit::StateOf(a), M::Closed);
    EXPECT_EQ(MediaKit::StateOf(b), M::Opening);
    EXPECT_EQ(MediaKit::ChannelAt(b).parent, -1);
    EXPECT_EQ(MediaKit::Media().channelStack, Stack{b});
    Later(1);
    EXPECT_EQ(MediaKit::StateOf(b), M::Active);
}

TEST_F(MediaChannels, TheOnlyChannelStaysOnTopWhileItAndItsItemsCloseThenLeavesTheStackEmpty) {
    int item = -1;
    const int c = Screen(item, 1);
    KeyEntry(c, true, M::ClockKey::Closing, 100'000);
    KeyEntry(item, false, M::ClockKey::Closing, 200'000);
    M::OpenChannel(c, true, 0, -2);
    MediaKit::Tick();
    M::CloseChannel(c, 0, -1, 1);
    // An item's closing entry, started by its script's own means, holds the close too.
    MediaKit::ItemAt(item).StartClockKey(M::ClockKey::Closing);
    EXPECT_EQ(MediaKit::Media().channelStack, Stack{c});
    Later(1);
    // At about 150'000 the channel's own entry of 100'000 is over but the item's of 200'000 is
    // not, so the close must still wait. The next 100'000 carries the clock past both.
    Later(150'000);
    Later(1);
    EXPECT_EQ(MediaKit::StateOf(c), M::Closing) << "its item's entry runs on";
    EXPECT_EQ(MediaKit::Media().channelStack, Stack{c});
    Later(100'000);
    Later(1);
    EXPECT_EQ(MediaKit::StateOf(c), M::Closed);
    EXPECT_TRUE(MediaKit::Media().channelStack.empty());
}

TEST_F(MediaChannels, AReleasedSelectionMovesToTheNextItemElseThePreviousElseTheChannelCloses) {
    WorldBuilder& world = kit.World();
    // Each item gets its own owner because ResetMedia releases by owner; with a shared one a
    // single call would take all three. The channel belongs to the kit's receiver and so outlives
    // its items.
    vur::ziz::GameObject& first = world.Object().Enter();
    vur::ziz::GameObject& second = world.Object().Enter();
    vur::ziz::GameObject& third = world.Object().Enter();
    const int c = MediaKit::Channel(&owner);
    const int i0 = MediaKit::Item(&first), i1 = MediaKit::Item(&second), i2 = MediaKit::Item(&third);
    for (const int i : {i0, i1, i2})
        MediaKit::Add(c, i);
    MediaKit::ChannelAt(c).defaultItem = i1;
    M::OpenChannel(c, true, 0, -2);
    MediaKit::Tick();
    ASSERT_EQ(MediaKit::ChannelAt(c).selectedItem, i1);
    M::ResetMedia(&second);
    MediaKit::Tick();
    EXPECT_EQ(MediaKit::ChannelAt(c).selectedItem, i2);
    EXPECT_TRUE(MediaKit::Highlighted(i2));
    M::ResetMedia(&third);
    MediaKit::Tick();
    EXPECT_EQ(MediaKit::ChannelAt(c).selectedItem, i0);
    M::ResetMedia(&first);
    MediaKit::Tick();
    EXPECT_EQ(MediaKit::StateOf(c), M::Closing);
}

TEST_F(MediaChannels, AnOverlayOverAnActiveParentGoesActiveButRunsNothingUntilClosed) {
    int ia = -1, ib = -1;
    const int a = Screen(ia, 1), b = Screen(ib, 2);
    M::OpenChannel(a, true, 0, -2);
    MediaKit::Tick();
    // The parent keeps its Active state, so state alone cannot tell whether its item may run: only
    // the top channel could, and an overlay there runs nothing. Once it is closed, the parent's
    // message arrives.
    M::OpenChannel(b, true, 2, -2);
    EXPECT_EQ(MediaKit::StateOf(a), M::Active);
    EXPECT_EQ(MediaKit::ChannelAt(b).parent, a);
    MediaKit::Tick(3);
    EXPECT_EQ(MediaKit::StateOf(b), M::Active);
    EXPECT_EQ(MediaKit::InboxCount(owner), 0u) << "neither the overlay's nor its parent's item ran";
    M::CloseChannel(b, 0, -1, 1);
    MediaKit::Tick(2);
    EXPECT_EQ(MediaKit::Media().channelStack, Stack{a});
    EXPECT_EQ(LastKind(), 1u);
}

TEST_F(MediaChannels, ClosingOverASuspendingChannelKeepsTheCloseOnTheStackUntilItEnds) {
    // B below C is neither closed nor active: C goes back on top and still finishes its close.
    int ib = -1, ic = -1;
    const int b = Screen(ib, 1), c = Screen(ic, 2);
    KeyEntry(c, true, M::ClockKey::Closing, 100'000);
    M::OpenChannel(b, true, 0, -2);
    MediaKit::Tick();
    M::OpenChannel(c, true, 0, 77); // parent given outright, out of the pool
    // The state is written directly to get a channel below that is neither closed nor active. The
    // parent 77 matches no channel, so the upper one does not wait for the lower and can become
    // Active.
    MediaKit::ChannelAt(b).state = M::Suspending;
    MediaKit::Tick();
    ASSERT_EQ(MediaKit::StateOf(c), M::Active);
    M::CloseChannel(c, 0, -1, 1);
    EXPECT_EQ(MediaKit::Media().channelStack, (Stack{b, c}));
    Later(1);
    Later(100'000);
    Later(1);
    EXPECT_EQ(MediaKit::StateOf(c), M::Closed);
    EXPECT_EQ(MediaKit::Media().channelStack, Stack{b});
}

TEST_F(MediaChannels, AGroupRunsTheMembersWhoseTriggersFiredAndReachesItselfOnlyOnce) {
    const int c = MediaKit::Channel(&owner);
    const int item = MediaKit::Item(&owner);
    MediaKit::Add(c, item);
    const int onA = MediaKit::MessageAction(&owner, 10), onB = MediaKit::MessageAction(&owner, 11);
    const int buttonA = M::AllocateTrigger(&owner), buttonB = M::AllocateTrigger(&owner);
    MediaKit::Media().triggers[buttonA].code = 0;
    MediaKit::Media().triggers[buttonB].code = 1;
    MediaKit::Media().actions[onA].triggers = {buttonA};
    MediaKit::Media().actions[onB].triggers = {-1, buttonB};
    const int group = M::AllocateAction(&owner, M::Group);
    // The group lists itself and ends with -1, so the walk must skip empty slots and must not
    // enter the group again. The trigger list above has a -1 of its own before the real trigger.
    // One message per press shows that a member runs only when its own trigger fired.
    MediaKit::Media().actions[group].members = {onA, group, onB, -1};
    MediaKit::ItemAt(item).actions = {group};
    M::OpenChannel(c, true, 0, -2);
    MediaKit::Tick();
    MediaKit::Tick();
    EXPECT_EQ(MediaKit::InboxCount(owner), 0u);
    kit.PressButton(1);
    MediaKit::Tick();
    EXPECT_EQ(MediaKit::InboxCount(owner), 1u);
    EXPECT_EQ(LastKind(), 11u);
    kit.PressButton(0);
    MediaKit::Tick();
    EXPECT_EQ(MediaKit::InboxCount(owner), 2u);
    EXPECT_EQ(LastKind(), 10u);
    EXPECT_FALSE(MediaKit::Media().actions[group].running);
}

TEST_F(MediaChannels, MessagesAndSoundsOfAnOwnerNoLongerLiveGoNowhereAndAFullInboxDropsThemThreaded) {
    SessionSounds sounds(Engine::Core::App().gameIndex, {0x321});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    int item = -1;
    const int c = Screen(item, 5);
    // Static storage gives an address that is valid and aligned but was not entered as a game
    // object, so it stands for an owner that is no longer live.
    alignas(16) static std::byte gone[64];
    auto* unregistered = reinterpret_cast<vur::ziz::GameObject*>(gone);
    MediaKit::ItemAt(item).actions.push_back(MediaKit::MessageAction(unregistered, 6));
    for (vur::ziz::GameObject* soundOwner : {unregistered, &owner}) {
        const std::int32_t action = M::AllocateAction(soundOwner, M::PlaySound);
        M::ActionInUse(action)->eventId = 0x321;
        M::ActionInUse(action)->attachKind = 2;
        MediaKit::ItemAt(item).actions.push_back(action);
    }
    M::OpenChannel(c, true, 0, -2);
    // Eight ticks offer more messages than the inbox takes. It must stop at five, all of kind 5,
    // so the surplus is dropped without overwriting and no message of kind 6 is delivered to the
    // live owner.
    MediaKit::Tick(8);
    const std::vector<SessionSounds::Started> played = sounds.Played();
    ASSERT_FALSE(played.empty()) << "the live owner's sound plays";
    for (const SessionSounds::Started& s : played)
        EXPECT_EQ(s.token, Engine::World::Objects::TokenOf(&owner)) << "none for the owner no longer live";
    EXPECT_EQ(MediaKit::InboxCount(owner), 5u);
    for (std::uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(owner.resourceSlots.inbox->slots[i].kind, 5u);
}

} // namespace
