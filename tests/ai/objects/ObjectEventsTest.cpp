// Object events: the gate and the refusals, the once flag of events 4 and 5, the rules for removed
// objects, the listener walk, the registers an escaping exception leaves, and the binding-break event.
#include "ai/ScriptObjectsFixture.h"

#include "ai/objects/ObjectEvents.h"

#include <stdexcept>

namespace {

namespace AI = Engine::AI;
namespace Objects = Engine::World::Objects;
using Karnwick::Testing::LibrarySlotHandler;
using Karnwick::Testing::ScriptCode;
using Karnwick::Testing::VariableSetWriter;

// Every handler of these tests counts its runs in the instance's first int variable.
constexpr const char* CountEvent = "var int 0\n op inc";
// Sends events to objects whose scripts count their own runs, and judges the outcome from two
// sides: the returned value says whether the event was delivered, the counter whether a handler
// ran. Counting builds such an instance, and Listen adds a further object with its own counter to
// another instance's listener list. Delivery also depends on state outside the object, such as the
// event gate and the game index, which the tests set before they send.
constexpr std::uint32_t CounterName = 0xA1;

// A test native that throws, as a script error would.
AI::Node* Throwing(AI::Node*) {
    throw std::runtime_error("handler failed");
}

// A test native that unregisters the current object, as a destroying native would.
AI::Node* DestroySelf(AI::Node* node) {
    // While the handler runs, the current object is the event's receiver, so the native needs no
    // argument to find it.
    Objects::Unregister(AI::Regs.currentObject);
    return node + 1;
}

class ObjectEventsTest : public Karnwick::Testing::ScriptObjectsTest {
protected:
    AI::Instance& Counting(ScriptCode code) { return Script(VariableSetWriter().Int(CounterName, 0), code); }
    // A listener on the instance: a counting handler registered under a key, run for the event.
    vur::ziz::GameObject& Listen(AI::Instance& on, std::int32_t event, std::uint32_t key = 0) {
        // The listener has an instance of its own, so its runs are counted apart from those of the
        // instance it listens to.
        AI::Instance& own = Counting({});
        vur::ziz::GameObject& listener = Scripted(own);
        // Key 0 asks for a fresh key with a counting handler registered under it. A key from the
        // caller is used as it is and no code is registered, which allows an entry without a
        // handler.
        const std::uint32_t handlerKey = key != 0 ? key : NextKey();
        if (key == 0)
            Code(CountEvent, handlerKey);
        on.listeners.push_back(AI::Listener::For(&listener, handlerKey, static_cast<std::uint32_t>(event)));
        return listener;
    }
};

// The counter ends at 3, from two runs of event 5 and one of event 4; the two refused sends that
// follow add nothing.
TEST_F(ObjectEventsTest, EventFourRunsOnceAndFiveRunsUntilFourHasRun) {
    AI::Instance& script = Counting({.handlers = {{4, CountEvent}, {5, CountEvent}}});
    vur::ziz::GameObject& object = Scripted(script);
    EXPECT_TRUE(AI::SendObjectEvent(&object, 5, false));
    EXPECT_TRUE(AI::SendObjectEvent(&object, 5, false));
    EXPECT_EQ(object.activatedOnce, 0) << "an object with a handler for 4 is started by 4";
    EXPECT_TRUE(AI::SendObjectEvent(&object, 4, false));
    EXPECT_FALSE(AI::SendObjectEvent(&object, 4, false));
    EXPECT_FALSE(AI::SendObjectEvent(&object, 5, false));
    EXPECT_EQ(IntVar(script, 0), 3);

    // Without a handler for 4, and with its first listener entry for 5, event 5 is the one that starts it.
    AI::Instance& other = Counting({.handlers = {{5, CountEvent}}});
    vur::ziz::GameObject& second = Scripted(other);
    Listen(other, 5);
    Listen(other, 4);
    EXPECT_TRUE(AI::SendObjectEvent(&second, 5, false));
    EXPECT_FALSE(AI::SendObjectEvent(&second, 5, false));
    EXPECT_EQ(IntVar(other, 0), 1);
}

// Each condition is put back before the next one is tried, so a refusal has a single cause, and
// the delivery at the end shows that the object could receive the event all along.
TEST_F(ObjectEventsTest, EventsThatCannotBeDeliveredAreRefused) {
    AI::Instance& script = Counting({.handlers = {{2, CountEvent}}});
    vur::ziz::GameObject& object = Scripted(script);
    object.eventsEnabled = 0;
    EXPECT_FALSE(AI::SendObjectEvent(&object, 2, false)) << "events disabled";
    object.eventsEnabled = 1;
    object.animation.aiEnabled = 0;
    EXPECT_FALSE(AI::SendObjectEvent(&object, 2, false)) << "AI disabled";
    object.animation.aiEnabled = 1;
    EXPECT_FALSE(AI::SendObjectEvent(&object, -1, false));
    EXPECT_FALSE(AI::SendObjectEvent(nullptr, 2, false));
    AI::ScriptEventGate().store(false);
    EXPECT_FALSE(AI::SendObjectEvent(&object, 2, false)) << "gate closed";
    // The gate is not tied to one object; left closed, it would also refuse the delivery below.
    AI::ScriptEventGate().store(true);
    EXPECT_EQ(IntVar(script, 0), 0);
    EXPECT_TRUE(AI::SendObjectEvent(&object, 2, false));
    EXPECT_EQ(IntVar(script, 0), 1);
}

// Each case has a handler for its event, so a refusal comes from the removal. In game 0 event 6
// passes only with the once flag set; event 9 is refused in game 0 but passes in game 1, and event
// 12 is refused in game 1 but passes in game 2.
TEST_F(ObjectEventsTest, ARemovedObjectTakesOnlyItsFewEventsPerGame) {
    const struct {
        int game;
        std::int32_t event;
        std::uint8_t once;
        bool delivered;
    } cases[] = {
        {0, 6, 0, false},  {0, 6, 1, true},  {0, 8, 0, true},  {0, 9, 0, false}, {1, 9, 0, true},
        {1, 12, 0, false}, {2, 12, 0, true}, {2, 2, 0, false}, {1, 4, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "game " << c.game << " event " << c.event << " once " << int(c.once));
        Engine::Core::App().gameIndex = c.game;
        AI::Instance& script = Counting({.handlers = {{c.event, CountEvent}}});
        vur::ziz::GameObject& object = Scripted(script);
        object.state.removed = 1;
        object.activatedOnce = c.once;
        EXPECT_EQ(AI::SendObjectEvent(&object, c.event, false), c.delivered);
        EXPECT_EQ(IntVar(script, 0), c.delivered ? 1 : 0);
    }
}

TEST_F(ObjectEventsTest, ListenersRunInOrderSkippingUnknownKeysAndFreedObjects) {
    AI::Instance& script = Counting({.handlers = {{2, CountEvent}}});
    vur::ziz::GameObject& object = Scripted(script);
    vur::ziz::GameObject& first = Listen(script, 2);
    Listen(script, 2, 0x6FFFFFF); // names no loaded code block
    vur::ziz::GameObject& freed = Listen(script, 2);
    Listen(script, 3);
    vur::ziz::GameObject& last = Listen(script, 2);
    // Unregistered only after its entry was made, so the walk meets an entry whose object is gone
    // and must still reach the last one.
    Objects::Unregister(&freed);

    EXPECT_TRUE(AI::SendObjectEvent(&object, 2, false));
    EXPECT_EQ(IntVar(script, 0), 1);
    EXPECT_EQ(IntVar(*first.aiInstance, 0), 1);
    EXPECT_EQ(IntVar(*last.aiInstance, 0), 1);
    EXPECT_EQ(AI::Regs.currentObject, nullptr) << "the registers go back after the run";
}

// The send still returns true, since the object's own handler ran; the listener after it is left
// out and its counter stays 0.
TEST_F(ObjectEventsTest, AHandlerThatDestroysItsObjectEndsTheListenerWalk) {
    const LibrarySlotHandler destroy(4096, DestroySelf);
    AI::Instance& script = Counting({.handlers = {{0, "lib 4096"}}});
    vur::ziz::GameObject& object = Scripted(script);
    vur::ziz::GameObject& listener = Listen(script, 0);
    AI::Instance& listening = *listener.aiInstance;
    EXPECT_TRUE(AI::SendObjectEvent(&object, 0, false));
    EXPECT_EQ(IntVar(listening, 0), 0);
}

// The caller's registers get values other than zero or null, so that a mere reset would not pass
// for a restore. The test sets neither selectedObject nor worldB, yet expects them to equal
// currentObject and worldA afterwards.
TEST_F(ObjectEventsTest, AnExceptionLeavingAHandlerPutsTheRegistersBack) {
    const LibrarySlotHandler failing(4096, Throwing);
    AI::Instance& script = Counting({.handlers = {{2, "lib 4096"}}});
    vur::ziz::GameObject& object = Scripted(script);
    AI::Instance& caller = Counting({});
    vur::ziz::GameObject& current = Scripted(caller);
    AI::Regs.currentObject = &current;
    AI::Regs.worldA = &caller;
    AI::Regs.localsBase = 24;
    AI::Regs.arenaTop = 64;
    EXPECT_THROW(AI::SendObjectEvent(&object, 2, true), std::runtime_error);
    EXPECT_EQ(AI::Regs.currentObject, &current);
    EXPECT_EQ(AI::Regs.selectedObject, &current);
    EXPECT_EQ(AI::Regs.worldA, &caller);
    EXPECT_EQ(AI::Regs.worldB, &caller);
    EXPECT_EQ(AI::Regs.localsBase, 24);
    EXPECT_EQ(AI::Regs.arenaTop, 64);
}

TEST_F(ObjectEventsTest, ABrokenBindingSendsEventTwelveWithTheBreakingObjectsToken) {
    game = 2;
    Engine::Core::App().gameIndex = 2;
    Objects::SetBindingEventSender(AI::SendBindingBreakEvent);
    AI::Instance& script = Counting({.handlers = {{12, CountEvent}}});
    vur::ziz::GameObject& other = Scripted(script);
    vur::ziz::GameObject& breaking = Scripted(Counting({}));
    // Both objects' lists share this one binding, which holds the breaking object's token first
    // and the other's second.
    const auto binding = std::make_shared<Objects::Binding>(
        Objects::Binding{Objects::TokenOf(&breaking), Objects::TokenOf(&other), 0});
    for (vur::ziz::GameObject* o : {&breaking, &other}) {
        Objects::ReserveSlots(Objects::Allocation::Of(o).bindings, 1);
        Objects::Allocation::Of(o).bindings.push_back(binding);
    }
    // Cleared first, so that the one argument counted afterwards comes from the break event.
    AI::Regs.argCount = 0;
    AI::Regs.argBytes = 0;
    Objects::BreakBinding(Objects::TokenOf(&breaking), binding, &breaking);
    Objects::SetBindingEventSender(nullptr);
    EXPECT_EQ(IntVar(script, 0), 1);
    ASSERT_EQ(AI::Regs.argCount, 1) << "the token waits as the handler's argument";
    const AI::CallArgument& argument = AI::PeekCallArgument(0);
    EXPECT_EQ(argument.type, AI::Type::ObjectRef);
    std::uint32_t token = 0;
    std::memcpy(&token, argument.value.bytes, 4);
    EXPECT_EQ(token, Objects::TokenOf(&breaking));

    // An event that is not delivered takes its argument back.
    AI::Regs.argCount = 0;
    AI::Regs.argBytes = 0;
    other.eventsEnabled = 0;
    // The sender is called directly here, and the disabled events make delivery fail; an argument
    // left behind would still be counted for a later call.
    AI::SendBindingBreakEvent(&other, Objects::TokenOf(&breaking));
    EXPECT_EQ(AI::Regs.argCount, 0);
    EXPECT_EQ(AI::Regs.argBytes, 0);
}

} // namespace
