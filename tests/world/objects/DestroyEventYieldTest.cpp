// The destroy event runs with the world streamer's teardown yield switched off: a handler that tears down
// a world must not let that nested teardown yield to the main thread. The switch gets its old value back
// after the handlers, also when one throws.
#include "ai/ScriptObjectsFixture.h"

#include "world/objects/ObjectDestruction.h"
#include "world/objects/ObjectRegistry.h"
#include "world/streaming/Streaming.h"
#include "world/streaming/StreamingFlags.h"
#include "world/streaming/WorldStreamer.h"

#include <optional>
#include <stdexcept>
#include <vector>

namespace {

namespace AI = Engine::AI;
namespace Streaming = Engine::World::Streaming;
using Karnwick::Testing::LibrarySlotHandler;

// What each destroy handler read of the switch.
std::vector<bool> seenInHandler;

bool SwitchNow() {
    return Streaming::CurrentStreamer()->teardownYieldEnabled.load();
}

AI::Node* RecordSwitch(AI::Node* node) {
    seenInHandler.push_back(SwitchNow());
    return node + 1;
}

AI::Node* RecordSwitchAndThrow(AI::Node*) {
    seenInHandler.push_back(SwitchNow());
    throw std::runtime_error("destroy handler failed");
}

class DestroyEventYieldThreadedTest : public Karnwick::Testing::ScriptObjectsTest {
protected:
    void SetUp() override {
        ScriptObjectsTest::SetUp();
        seenInHandler.clear();
        ASSERT_TRUE(Streaming::Start(&world->World()));
    }
    void TearDown() override {
        Streaming::Stop();
        Streaming::FirstPackPending() = false;
        Streaming::ClearScriptFunctionsOnNextPack() = false;
        Streaming::WorldRewindAllowed() = false;
        ScriptObjectsTest::TearDown();
    }
    // A started scripted object whose destroy handler calls the test native in slot 4096, taken out of its
    // world as the unload does before it destroys it.
    vur::ziz::GameObject& Destroyable() {
        AI::Instance& script =
            Script(Karnwick::Testing::VariableSetWriter(), {.handlers = {{6, "lib 4096"}}});
        vur::ziz::GameObject& object = Scripted(script);
        object.activatedOnce = 1;
        world->World().RemoveObject(&object);
        return object;
    }
};

TEST_F(DestroyEventYieldThreadedTest, TheHandlerRunsWithTheSwitchOffAndItsOldValueComesBack) {
    const LibrarySlotHandler record(4096, RecordSwitch);
    for (const bool before : {true, false}) {
        Streaming::CurrentStreamer()->teardownYieldEnabled = before;
        vur::ziz::GameObject& object = Destroyable();
        Engine::World::DestroyObject(&object, 1);
        EXPECT_EQ(seenInHandler, std::vector<bool>{false}) << before;
        EXPECT_EQ(SwitchNow(), before);
        seenInHandler.clear();
    }
}

TEST_F(DestroyEventYieldThreadedTest, AThrowingHandlerStillPutsTheSwitchBack) {
    const LibrarySlotHandler failing(4096, RecordSwitchAndThrow);
    vur::ziz::GameObject& object = Destroyable();
    EXPECT_THROW(Engine::World::DestroyObject(&object, 1), std::runtime_error);
    EXPECT_EQ(seenInHandler, std::vector<bool>{false});
    EXPECT_TRUE(SwitchNow());
    Engine::World::Objects::Unregister(&object);
}

} // namespace
