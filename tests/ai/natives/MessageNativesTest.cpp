// The message natives: posting fills the inbox of five and queues the sixth, the inbox read as a stack,
// peeking, searching and removing, full messages and broadcasts, and arguments taken in every case.
#include "ai/natives/ObjectNativesFixture.h"

#include "ai/objects/MessageInbox.h"
#include "ai/objects/MessageQueue.h"

#include <cstring>

namespace {

namespace AI = Engine::AI;
using Karnwick::Testing::ScriptCode;
using Karnwick::Testing::VariableSetWriter;
using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

// Runs short script texts on objects with inboxes, then checks the inbox, the shared message queue
// and the script stack. `Counting` makes a script, `Receiver` puts an object running it into the
// world, and `Post` gives the text that sends a message to the object it runs on. Natives that
// hand a message back leave it on the stack, where `PushedMessage` reads it before the next script
// runs.
class MessageNativesTest : public Karnwick::Testing::ObjectNativesTest {
protected:
    AI::Instance& Counting(ScriptCode code = {}) { return Script(VariableSetWriter().Int(0xA1, 0), code); }
    GameObject& Receiver(AI::Instance& script) {
        GameObject& o = Scripted(script);
        world->World().AddObject(&o, true);
        // An inactive receiver is refused its messages, so without this line the posts would be
        // dropped.
        o.state.active = 1;
        return o;
    }
    static AI::MessageInbox& Inbox(GameObject& o) { return *o.resourceSlots.inbox; }
    static AI::Message PushedMessage() {
        AI::Message m;
        // Copies from the bottom of the stack, so the message has to be the first value the script
        // leaves there.
        std::memcpy(&m, AI::Stack.area, sizeof m);
        return m;
    }
    std::string Post(std::int32_t id, std::int32_t d) { return Int(id) + Int(d) + "lib 8054"; }
};

TEST_F(MessageNativesTest, SixPostsFillTheInboxAndQueueTheSixth) {
    AI::Instance& script = Counting({.handlers = {{9, CountEvent}}});
    GameObject& o = Receiver(script);
    GameObject& sender = Plain();
    ASSERT_NE(o.resourceSlots.inbox, nullptr);
    // Kinds 100 to 104 take the five slots and 105 goes to the queue, due after a delay of 0 from
    // the current game time. The queued message has run no event yet, so the count below is 5 and
    // not 6.
    for (int i = 0; i < 6; ++i)
        Completes(Post(100 + i, i), &o, &sender);
    EXPECT_EQ(Inbox(o).count, 5u);
    ASSERT_EQ(AI::MessageQueue().size(), 1u);
    EXPECT_EQ(AI::MessageQueue().front().message.kind, 105u);
    EXPECT_EQ(AI::MessageQueue().front().dueMicros,
              AI::MessageDueTime(Engine::Core::Clock::Data().gameMicros, 0.0f));
    EXPECT_EQ(IntVar(script, 0), 5) << "each post into the inbox runs the message event";
    EXPECT_EQ(Inbox(o).slots[0].sender, Engine::World::Objects::TokenOf(&sender));
}

TEST_F(MessageNativesTest, TheInboxIsReadAsAStackAndSearchedByIdAndWord) {
    GameObject& o = Receiver(Counting());
    Completes(Post(7, 0x10), &o);
    Completes(Post(8, 0x20), &o);
    Completes("lib 8060", &o);
    EXPECT_EQ(IntAt(0), 2);

    // 8057 answers yes or no, and 8068 gives the index or -1. Id and word must belong to the same
    // message: 8 with 0x10 fails although both are in the inbox. For 8068 a word of -1 matches any
    // word, while 8057 does not treat 0 that way.
    const struct {
        std::string text;
        std::int32_t pushed;
    } searches[] = {
        {Int(8) + Int(0x20) + "lib 8057", 1}, {Int(8) + Int(0x10) + "lib 8057", 0},
        {Int(8) + Int(0) + "lib 8057", 0},    {Int(8) + Int(-1) + "lib 8068", 1},
        {Int(7) + Int(0x10) + "lib 8068", 0}, {Int(7) + Int(0x20) + "lib 8068", -1},
    };
    for (const auto& s : searches) {
        Completes(s.text, &o);
        EXPECT_EQ(IntAt(0), s.pushed) << s.text;
    }

    Completes(Int(1) + "lib 8058", &o);
    EXPECT_EQ(PushedMessage().kind, 8u);
    Completes(Int(5) + "lib 8058", &o);
    EXPECT_EQ(PushedMessage().id, 0u) << "an index past the count peeks the empty record";

    Completes("lib 8051", &o);
    EXPECT_EQ(PushedMessage().kind, 8u) << "the last posted comes first";
    EXPECT_EQ(Inbox(o).count, 1u);
}

TEST_F(MessageNativesTest, RemovingTheFirstOfTwoMovesTheSecondDown) {
    GameObject& o = Receiver(Counting());
    Completes(Post(7, 1), &o);
    Completes(Post(8, 2), &o);
    Completes(Int(0) + "lib 8069", &o);
    EXPECT_EQ(PushedMessage().kind, 7u);
    EXPECT_EQ(Inbox(o).count, 1u);
    EXPECT_EQ(Inbox(o).slots[0].kind, 8u);
    EXPECT_EQ(Inbox(o).slots[1].kind, 0u) << "the freed record is cleared";
    // Index 3 is past the one message left, so an empty record is pushed and the count stays.
    Completes(Int(3) + "lib 8069", &o);
    EXPECT_EQ(PushedMessage().kind, 0u);
    EXPECT_EQ(Inbox(o).count, 1u);
    Completes("lib 8052", &o);
    EXPECT_EQ(Inbox(o).count, 0u);
}

TEST_F(MessageNativesTest, ChecksThatFailTakeTheArgumentsAllTheSame) {
    GameObject& without = Plain();
    GameObject& inactive = Receiver(Counting());
    inactive.state.active = 0;
    const std::string full = Int(1) + Int(2) + Int(3) + Vectors({{1, 2, 3}, {4, 5, 6}}) + Float(1) +
                             Float(2) + Int(4) + Int(5) + "lib 8056";
    for (GameObject* on : {&without, &inactive}) {
        for (const std::string& text : {Post(1, 2), Int(1) + Int(2) + Int(3) + "lib 8067", full}) {
            Completes(text, on);
            // An argument left behind could be taken as an operand by what the script runs next,
            // so a refused call must leave the stack empty.
            EXPECT_EQ(Values(), 0) << text;
        }
    }
    EXPECT_EQ(Inbox(inactive).count, 0u);

    GameObject& o = Receiver(Counting());
    Completes(full, &o);
    ASSERT_EQ(Inbox(o).count, 1u);
    const AI::Message& m = Inbox(o).slots[0];
    EXPECT_EQ(m.kind, 1u);
    EXPECT_EQ(m.sender, 2u);
    EXPECT_EQ(m.subject, 3u);
    EXPECT_EQ(m.second[2], 6.0f);
    EXPECT_EQ(m.numbers[1], 2.0f);
    EXPECT_EQ(m.id, 4u);
    EXPECT_EQ(m.argument, 5u);
}

TEST_F(MessageNativesTest, AReceiverKilledByAnEarlierOnesMessageEventGetsNothing) {
    InGame(1);
    GameObject& killer = Receiver(Counting());
    GameObject& victim = Receiver(Counting());
    victim.flagWord |= Flags::SpawnedCopy; // destroyed, not retired, when killed
    // The token is taken while the object lives; after the broadcast the reference may no longer
    // be used, and the token can still tell that the object went.
    const std::uint32_t victimToken = Engine::World::Objects::TokenOf(&victim);
    // The killer's first script is replaced here because the handler needs the victim's token. The
    // killer entered the world first, and its event has to run before the victim's turn.
    killer.aiInstance =
        &Counting({.handlers = {{9, "int " + std::to_string(victimToken) + "\n op select\n lib 8113"}}});
    AI::Message message;
    message.kind = 1;
    std::memcpy(AI::LocalsArena + 256, &message, sizeof message);
    Completes("local record 256\n lib 8065", nullptr);
    EXPECT_EQ(Inbox(killer).count, 1u);
    EXPECT_EQ(Engine::World::Objects::LiveFromToken(victimToken), nullptr);
}

TEST_F(MessageNativesTest, ABroadcastReachesTheScriptedObjectsThatTakeMessages) {
    InGame(2);
    GameObject& a = Receiver(Counting());
    GameObject& b = Receiver(Counting());
    GameObject& asleep = Receiver(Counting());
    asleep.behaviour.single[1] = 1;
    GameObject& unscripted = world->Object(Flags::Inbox | Flags::Behaviour).Enter();
    unscripted.animation.aiEnabled = 1;
    unscripted.state.active = 1;
    Completes(Int(42) + Int(3) + Int(4) + "lib 8070", nullptr);
    // 8070 leaves the finished message on the stack but 8065 takes a reference to a record, so the
    // message is copied to byte 256 of the locals.
    std::memcpy(AI::LocalsArena + 256, AI::Stack.area, sizeof(AI::Message));
    Completes("local record 256\n lib 8065", nullptr);
    for (GameObject* o : {&a, &b})
        ASSERT_EQ(Inbox(*o).count, 1u);
    EXPECT_EQ(Inbox(a).slots[0].kind, 42u);
    EXPECT_EQ(Inbox(a).slots[0].argument, 4u);
    EXPECT_EQ(Inbox(asleep).count, 0u);
    // This object may have no inbox, and `Inbox` dereferences the pointer, so it is tested first.
    if (unscripted.resourceSlots.inbox)
        EXPECT_EQ(Inbox(unscripted).count, 0u);

    Completes("local record 256\n lib 8063", nullptr);
    AI::Message cleared;
    std::memcpy(&cleared, AI::LocalsArena + 256, sizeof cleared);
    EXPECT_EQ(cleared.kind, 0u);
}

} // namespace
