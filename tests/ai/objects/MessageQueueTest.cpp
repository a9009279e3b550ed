// Messages: the inbox of five, the rewind-aware queue on a fake clock, the drop of undeliverable
// messages, cancelling, and entries whose target was freed.
#include "ai/ScriptObjectsFixture.h"

#include "ai/objects/MessageQueue.h"

#include <limits>
#include <vector>

namespace {

namespace AI = Engine::AI;
namespace Objects = Engine::World::Objects;
using Karnwick::Testing::VariableSetWriter;

// Each test puts messages into the global queue, sets the fake clock, dispatches, and reads the
// receiver's inbox and the queue's size. A message enters through QueueMessage with a delay, or
// through DeliverMessage, which turns to the queue when the inbox is full. Delivery alone does not
// take an entry out of the queue, so inbox and queue are checked separately. Moving the clock
// delivers nothing until DispatchMessages is called.
class MessageQueueTest : public Karnwick::Testing::ScriptObjectsTest {
protected:
    vur::ziz::GameObject& Receiver() { return Scripted(Script(VariableSetWriter().Int(0xA1, 0))); }
    static void At(double seconds) {
        // The added 0.5 makes the truncating cast round to the nearest microsecond, for times from
        // zero up: 10.2 s lands on 10,200,000 even if the product falls just short.
        Engine::Core::Clock::Data().gameMicros = static_cast<std::int64_t>(seconds * 1e6 + 0.5);
    }
    static AI::Message WithId(std::uint32_t id) {
        AI::Message message;
        message.id = id;
        return message;
    }
    static AI::MessageInbox& Inbox(vur::ziz::GameObject& object) { return *object.resourceSlots.inbox; }
};

// Queued at 10.0 s with a delay of 0.5 s, the message is due at 10.5 s and is delivered again when
// the clock goes back to 10.2 s and returns. Game 0 keeps it up to 23.5 s (10.5 + 13), game 1 up
// to 21.0 s (10.5 + 10.5). With -2 s in game 2, going back to 8.5 s keeps the entry, but 7.9 s
// lies before 8.0 s and removes it.
TEST_F(MessageQueueTest, QueuedMessagesFollowTheRewindOfGameTime) {
    struct Step {
        double seconds;
        bool deliveredNow;
        std::size_t queued;
    };
    const struct {
        const char* name;
        int game;
        float delay;
        std::vector<Step> steps;
    } scenarios[] = {
        {"first game keeps a delivered message 13 s",
         0,
         0.5f,
         {{10.4, false, 1},
          {10.5, true, 1},
          {10.2, false, 1},
          {10.5, true, 1},
          {23.5, false, 1},
          {23.6, false, 0}}},
        {"later games keep it 10.5 s", 1, 0.5f, {{10.5, true, 1}, {21.0, false, 1}, {21.1, false, 0}}},
        {"back before the valid-from time removes it", 1, 0.5f, {{10.5, true, 1}, {9.9, false, 0}}},
        {"a negative delay is due at once and valid back to then",
         2,
         -2.0f,
         {{10.0, true, 1}, {8.5, false, 1}, {10.0, true, 1}, {7.9, false, 0}}},
        {"the first game takes a negative delay as it is", 0, -2.0f, {{10.0, true, 1}, {9.9, false, 0}}},
    };
    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        Engine::Core::App().gameIndex = scenario.game;
        AI::ClearMessageQueue();
        vur::ziz::GameObject& object = Receiver();
        At(10.0);
        AI::QueueMessage(&object, WithId(7), scenario.delay);
        for (const Step& step : scenario.steps) {
            SCOPED_TRACE(testing::Message() << "at " << step.seconds << " s");
            // Emptying the inbox first makes its count show what this step alone delivered.
            Inbox(object).count = 0;
            At(step.seconds);
            AI::DispatchMessages();
            EXPECT_EQ(Inbox(object).count, step.deliveredNow ? 1u : 0u);
            EXPECT_EQ(AI::MessageQueue().size(), step.queued);
        }
        if (Inbox(object).count > 0) {
            EXPECT_EQ(Inbox(object).slots[0].id, 7u);
        }
        EXPECT_FALSE(AI::MessageDispatchRunning());
    }
}

// Five deliveries fill the inbox, so the sixth ends in the queue. Lowering the count to 4 frees
// the last slot, and the next dispatch puts message 6 into slots[4].
TEST_F(MessageQueueTest, ASixthMessageWaitsInTheQueueForAFreeSlot) {
    vur::ziz::GameObject& object = Receiver();
    vur::ziz::GameObject& sender = Receiver();
    AI::Regs.currentObject = &sender;
    At(10.0);
    for (std::uint32_t id = 1; id <= 6; ++id)
        AI::DeliverMessage(&object, WithId(id));
    AI::Regs.currentObject = nullptr;
    EXPECT_EQ(Inbox(object).count, 5u);
    EXPECT_EQ(Inbox(object).slots[0].sender, Objects::TokenOf(&sender))
        << "sender 0 names the current object";
    ASSERT_EQ(AI::MessageQueue().size(), 1u);

    AI::DispatchMessages();
    EXPECT_EQ(Inbox(object).count, 5u) << "the inbox is still full";
    Inbox(object).count = 4;
    At(10.1);
    AI::DispatchMessages();
    EXPECT_EQ(Inbox(object).count, 5u);
    EXPECT_EQ(Inbox(object).slots[4].id, 6u);
}

// The limit is inclusive: queued at 10.0 s, the message is still there at exactly 15.0 s and gone
// at 15.1 s.
TEST_F(MessageQueueTest, AMessageThatCannotBeDeliveredForFiveSecondsIsDropped) {
    vur::ziz::GameObject& object = Receiver();
    Inbox(object).count = 5;
    At(10.0);
    AI::QueueMessage(&object, WithId(1), 0.0f);
    At(15.0);
    AI::DispatchMessages();
    EXPECT_EQ(AI::MessageQueue().size(), 1u);
    At(15.1);
    AI::DispatchMessages();
    EXPECT_TRUE(AI::MessageQueue().empty());
}

// Message 1 is addressed to the object and message 2 names it as its subject, so both go; message
// 3 has neither tie and stays.
TEST_F(MessageQueueTest, CancellingRemovesMessagesForAndAboutTheObject) {
    vur::ziz::GameObject& object = Receiver();
    vur::ziz::GameObject& other = Receiver();
    At(10.0);
    AI::Message about = WithId(2);
    about.subject = Objects::TokenOf(&object);
    AI::QueueMessage(&object, WithId(1), 1.0f);
    AI::QueueMessage(&other, about, 1.0f);
    AI::QueueMessage(&other, WithId(3), 1.0f);
    AI::CancelMessagesForObject(&object);
    ASSERT_EQ(AI::MessageQueue().size(), 1u);
    EXPECT_EQ(AI::MessageQueue().front().message.id, 3u);
}

TEST_F(MessageQueueTest, AnObjectThatLosesItsInboxLosesItsQueuedMessages) {
    vur::ziz::GameObject& object = Receiver();
    vur::ziz::GameObject& other = Receiver();
    At(10.0);
    AI::QueueMessage(&object, WithId(1), 1.0f);
    AI::QueueMessage(&other, WithId(2), 1.0f);
    const std::uint32_t flags = object.flagWord;
    // The new flag word comes first and the old one second; the change is seen from the Inbox bit
    // that only the old word has.
    object.ApplyFlagChange(flags & ~vur::ziz::ObjectFlags::Inbox, flags);
    ASSERT_EQ(AI::MessageQueue().size(), 1u);
    EXPECT_EQ(AI::MessageQueue().front().message.id, 2u);
}

TEST_F(MessageQueueTest, MessagesToAFreedObjectAreRemovedUndelivered) {
    At(10.0);
    vur::ziz::GameObject& freed = Receiver();
    vur::ziz::GameObject& kept = Receiver();
    AI::QueueMessage(&freed, WithId(1), 0.0f);
    AI::QueueMessage(&kept, WithId(2), 0.0f);
    Objects::Unregister(&freed); // no cancel: the queue must not follow the entry
    AI::DispatchMessages();
    ASSERT_EQ(AI::MessageQueue().size(), 1u);
    EXPECT_EQ(AI::MessageQueue().front().message.id, 2u);
    EXPECT_EQ(Inbox(kept).count, 1u);

    // Objects freed with the whole registry are never cancelled either.
    AI::QueueMessage(&kept, WithId(3), 0.0f);
    // Message 2 was delivered and message 3 was not yet dispatched; both lose their target here,
    // so one dispatch empties the queue.
    Objects::ClearRegistry();
    AI::DispatchMessages();
    EXPECT_TRUE(AI::MessageQueue().empty());
}

TEST_F(MessageQueueTest, DueTimesSaturateOutsideTheSixtyFourBitRange) {
    EXPECT_EQ(AI::MessageDueTime(10'000'000, 0.5f), 10'500'000);
    EXPECT_EQ(AI::MessageDueTime(10'000'000, -2.0f), 8'000'000);
    // A delay beyond the range gives the minimum in both directions, so a huge positive delay does
    // not come out as the maximum.
    EXPECT_EQ(AI::MessageDueTime(0, 1e30f), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(AI::MessageDueTime(0, -1e30f), std::numeric_limits<std::int64_t>::min());
}

} // namespace
