/*
 * Checks the order in which the AI pass runs a world's scripted objects and which of them it
 * leaves out. The fixture replaces the pass's track runner with a function that writes each
 * instance into a log, so no real script is needed. Each object has a parity byte that is compared
 * with the world's: equal means due, and the world's byte turns with every pass. Several tests
 * therefore need two or three passes to show when an object gets its next turn.
 */
#include "world/update/WorldAI.h"
#include "ai/code/Model.h"
#include "ai/instances/Instance.h"
#include "ai/machine/Registers.h"
#include "ai/objects/MessageQueue.h"
#include "core/Log.h"
#include "support/TempFolder.h"
#include "support/WorldBuilder.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;
using vur::ziz::WorldContainer;
namespace Flags = vur::ziz::ObjectFlags;

// Objects whose AI runs are written down in order (by the instance they run); an instance named in
// `aborting` reports an aborted track.
struct RunLog {
    std::vector<const Engine::AI::Instance*> ran;
    const Engine::AI::Instance* aborting = nullptr;
    // At every run: whether the message queue still held an undelivered message.
    std::vector<bool> undeliveredAtRun;
};
// The track runner is a plain function without a context argument, so it finds the log of the
// running test through this pointer.
RunLog* currentLog = nullptr;

// Stands in for the track runner. It looks through the message queue at the moment of the run, and
// returns false for the aborting instance, which makes the pass stop.
bool RecordRun(Engine::AI::Instance* instance) {
    currentLog->ran.push_back(instance);
    bool undelivered = false;
    for (const Engine::AI::QueuedMessage& queued : Engine::AI::MessageQueue())
        undelivered = undelivered || !queued.delivered;
    currentLog->undeliveredAtRun.push_back(undelivered);
    return instance != currentLog->aborting;
}

class WorldAITest : public ::testing::Test {
protected:
    // Saves the pass state and the AI registers before installing the recorder. Both are global
    // and the pass writes to them, so the destructor puts them back.
    WorldAITest() : saved_(Engine::World::AIPassState()), savedRegisters_(Engine::AI::Regs) {
        Engine::World::AIPassState().runTracks = &RecordRun;
        currentLog = &log;
    }
    ~WorldAITest() override {
        Engine::World::AIPassState() = saved_;
        Engine::AI::Regs = savedRegisters_;
        currentLog = nullptr;
    }

    // A scripted object of the world's AI list with its own instance, active and AI-enabled.
    GameObject& Scripted(WorldBuilder& world) {
        // Each instance is held by its own pointer, so its address stays the same when the vector
        // grows and the objects can keep pointing to it.
        instances_.push_back(std::make_unique<Engine::AI::Instance>());
        GameObject& o = world.Object(Flags::Scripted | Flags::Behaviour).Enter();
        o.aiInstance = instances_.back().get();
        o.animation.aiEnabled = 1;
        o.state.active = 1;
        return o;
    }
    // Turns objects into the instances they run, the form in which the log holds them. An object
    // without an instance would give a null entry.
    std::vector<const Engine::AI::Instance*> Order(std::initializer_list<const GameObject*> objects) {
        std::vector<const Engine::AI::Instance*> order;
        for (const GameObject* o : objects)
            order.push_back(o->aiInstance);
        return order;
    }
    // The instances go before the builder's objects do.
    void Release(WorldContainer& world) {
        // The fixture owns the instances, so the objects' pointers to them are cleared before the
        // world goes. List entries can be invalid and are passed over.
        for (const vur::ziz::ObjectEntry& entry : world.objects)
            if (entry.IsValid())
                entry.object->aiInstance = nullptr;
    }

    RunLog log;

private:
    Engine::World::WorldAIState saved_;
    Engine::AI::Registers savedRegisters_;
    std::vector<std::unique_ptr<Engine::AI::Instance>> instances_;
};

TEST_F(WorldAITest, ParentsRunBeforeTheirChildrenAndEveryObjectOncePerPass) {
    WorldBuilder world(1);
    // Entered youngest first, so plain list order would run grandChild before its parents. The
    // expected order is reached only by climbing to the top of the chain first.
    GameObject& grandChild = Scripted(world);
    GameObject& child = Scripted(world);
    GameObject& parent = Scripted(world);
    GameObject& alone = Scripted(world);
    for (auto [o, p] :
         std::array<std::pair<GameObject*, GameObject*>, 2>{{{&grandChild, &child}, {&child, &parent}}}) {
        o->hierarchyFlag = 1;
        o->attachParent = p;
    }
    const bool parity = Engine::World::RunWorldAI(world.World());
    EXPECT_EQ(log.ran, Order({&parent, &child, &grandChild, &alone}));
    // The returned parity turns with each pass: true for the first and false for the second.
    EXPECT_EQ(parity, true);
    EXPECT_EQ(Engine::AI::Regs.currentObject, &alone);
    log.ran.clear();
    EXPECT_EQ(Engine::World::RunWorldAI(world.World()), false);
    EXPECT_EQ(log.ran, Order({&parent, &child, &grandChild, &alone})) << "the next pass runs them all again";
    Release(world.World());
}

TEST_F(WorldAITest, DueMessagesAreDeliveredBeforeAnyObjectRuns) {
    WorldBuilder world(1);
    GameObject& o = Scripted(world);
    o.flagWord |= Flags::Inbox;
    GameObject& receiver = world.Object(Flags::Scripted | Flags::Behaviour | Flags::Inbox).Enter();
    receiver.animation.aiEnabled = 1;
    receiver.state.active = 1;
    Engine::AI::ClearMessageQueue();
    Engine::AI::Message message;
    message.id = 7;
    // A delay of 0 makes the message due at once, so it has to be delivered in the pass that
    // follows.
    Engine::AI::QueueMessage(&receiver, message, 0.0f);
    ASSERT_EQ(Engine::AI::MessageQueue().size(), 1u);
    Engine::World::RunWorldAI(world.World());
    // One entry is expected because only the first object has an instance to run. The receiver has
    // none and leaves no trace in the log.
    EXPECT_EQ(log.undeliveredAtRun, std::vector<bool>{false});
    Engine::AI::ClearMessageQueue();
    Release(world.World());
}

TEST_F(WorldAITest, ParentLinksThatFormACycleEndTheClimb) {
    WorldBuilder world(1);
    GameObject& a = Scripted(world);
    GameObject& b = Scripted(world);
    GameObject& c = Scripted(world);
    a.hierarchyFlag = b.hierarchyFlag = c.hierarchyFlag = 1;
    a.attachParent = &b;
    b.attachParent = &c;
    c.attachParent = &a;
    Engine::World::RunWorldAI(world.World());
    // From a the climb reaches c, then comes back to a, which is met twice and runs itself.
    EXPECT_EQ(log.ran, Order({&a, &c, &b}));
    Release(world.World());
}

TEST_F(WorldAITest, AnAbortedTrackStopsThePassAndTheObjectsLeftWaitAnotherPass) {
    WorldBuilder world(1);
    GameObject& first = Scripted(world);
    GameObject& aborting = Scripted(world);
    GameObject& last = Scripted(world);
    log.aborting = aborting.aiInstance;
    const std::uint8_t before = world.World().aiParity;
    // Take the world's parity as 0 and all objects at 0. This pass turns the first two to 1 and
    // leaves the last at 0, while the world goes to 1. In the second pass the last does not match
    // and is passed over; the world then returns to 0, and in the third pass all three match.
    Engine::World::RunWorldAI(world.World());
    EXPECT_EQ(log.ran, Order({&first, &aborting}));
    EXPECT_NE(world.World().aiParity, before) << "the world's parity turns all the same";

    log.aborting = nullptr;
    log.ran.clear();
    Engine::World::RunWorldAI(world.World());
    EXPECT_EQ(log.ran, Order({&first, &aborting})) << "the object not reached counts as run";
    log.ran.clear();
    Engine::World::RunWorldAI(world.World());
    EXPECT_EQ(log.ran, Order({&first, &aborting, &last}));
    Release(world.World());
}

TEST_F(WorldAITest, TheSleepByteHoldsABehaviourOnlyInTheLaterGames) {
    for (const int game : {0, 1, 2}) {
        SCOPED_TRACE(game);
        WorldBuilder world(game);
        GameObject& sleeper = Scripted(world);
        // The same byte is set in each round. Game 0 runs the object all the same, while games 1
        // and 2 hold it.
        sleeper.behaviour.single[1] = 1;
        log.ran.clear();
        Engine::World::RunWorldAI(world.World());
        EXPECT_EQ(log.ran.size(), game == 0 ? 1u : 0u);
        Release(world.World());
    }
}

TEST_F(WorldAITest, AnObjectThatRunsOnlyInViewWaitsOutOfViewAndOneMorePassAfter) {
    WorldBuilder world(1);
    GameObject& o = Scripted(world);
    o.behaviour.settings[0] = 1;
    // A projected size of 0 stands for out of view. The pass leaves the object's parity as it was
    // while the world's turns, so coming back into view is not enough: the next pass still finds
    // it not due.
    o.bytes.projectedSize = 0;
    Engine::World::RunWorldAI(world.World());
    EXPECT_TRUE(log.ran.empty());
    o.bytes.projectedSize = 40;
    Engine::World::RunWorldAI(world.World());
    EXPECT_TRUE(log.ran.empty()) << "skipped in the pass before, it counts as run";
    Engine::World::RunWorldAI(world.World());
    EXPECT_EQ(log.ran, Order({&o}));
    Release(world.World());
}

TEST_F(WorldAITest, ObjectsThatCannotRunAreMarkedWithoutRunning) {
    WorldBuilder world(1);
    GameObject& removed = Scripted(world);
    removed.state.removed = 1;
    GameObject& disabled = Scripted(world);
    disabled.animation.aiEnabled = 0;
    GameObject& inactive = Scripted(world);
    inactive.state.active = 0;
    // Taken before the pass turns the world's parity, so a byte that differs from it afterwards
    // shows that the object was marked as done.
    const std::uint8_t due = world.World().aiParity;
    Engine::World::RunWorldAI(world.World());
    EXPECT_TRUE(log.ran.empty());
    EXPECT_NE(removed.bytes.aiParity, due);
    EXPECT_NE(disabled.bytes.aiParity, due);
    EXPECT_EQ(inactive.bytes.aiParity, due) << "an inactive object is not taken";
    // The removed object becomes the current object although it does not run. The disabled one
    // after it is marked without taking over the register.
    EXPECT_EQ(Engine::AI::Regs.currentObject, &removed);
    Release(world.World());
}

TEST_F(WorldAITest, TheDeckMusicTriggerIsLoggedWhenFirstMetAfterAnotherTrigger) {
    Karnwick::Testing::TempFolder folder;
    ASSERT_TRUE(Engine::Log::Open());
    {
        WorldBuilder world(1);
        GameObject& trigger = Scripted(world);
        trigger.resourceKey = Engine::World::DeckMusicTriggerKey;
        // The model lives on the stack of this block, so the instance's pointer to it is cleared
        // again before the block ends.
        Engine::AI::Model model;
        model.disabled = 1;
        trigger.aiInstance->model = &model;
        // With no trigger remembered, the first pass is sure to log the one it meets. The second
        // pass meets the same one and stays silent.
        Engine::World::AIPassState().lastLoggedTrigger = nullptr;
        Engine::World::RunWorldAI(world.World());
        Engine::World::RunWorldAI(world.World());
        // A second trigger object, met after the first: logged; from then on each pass meets the two in
        // turn and logs each again.
        GameObject& other = Scripted(world);
        other.resourceKey = Engine::World::DeckMusicTriggerKey;
        Engine::World::RunWorldAI(world.World());
        Engine::World::RunWorldAI(world.World());
        trigger.aiInstance->model = nullptr;
        Release(world.World());
    }
    Engine::Log::Close();
    const std::string text = Karnwick::Testing::ReadLog();
    const std::string line = "Deck music trigger 0x0BC04784: AI pool entry flags=0x";
    const std::size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos) << text;
    std::size_t count = 0;
    // Each search starts one character after the last hit, so every line is counted once. The four
    // are one from the first pass, none from the second, one from the third and two from the
    // fourth.
    for (std::size_t from = 0; (from = text.find(line, from)) != std::string::npos; ++from)
        ++count;
    EXPECT_EQ(count, 4u) << "once in the first two passes, the second trigger, then both";
    const std::string first = "hasRender=1 aiWorld=1 model=1 disabled=1 track2=0 resume2=0";
    const std::size_t firstAt = text.find(first);
    ASSERT_NE(firstAt, std::string::npos) << text;
    EXPECT_NE(text.find(first, firstAt + 1), std::string::npos) << "the first trigger again, after the other";
    // The second trigger never got a model, so its line shows 0 for both model and disabled.
    EXPECT_NE(text.find("hasRender=1 aiWorld=1 model=0 disabled=0 track2=0 resume2=0"), std::string::npos)
        << text;
}

} // namespace
