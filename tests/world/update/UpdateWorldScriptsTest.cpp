// The per-world update and the AI pass with real scripts: tracks that count their runs and event
// handlers that count their calls.
#include "ai/ScriptObjectsFixture.h"
#include "core/AppState.h"
#include "world/containers/WorldSession.h"
#include "world/update/WorldAI.h"

#include <gtest/gtest.h>

#include <memory_resource>

namespace {

using Karnwick::Testing::VariableSetWriter;
using vur::ziz::GameObject;

// Fixture for world updates over real scripts. The main loop flag is global, so it is saved once
// the base set-up is done and put back before the base tears down.
class UpdateWorldScripts : public Karnwick::Testing::ScriptObjectsTest {
protected:
    void SetUp() override {
        ScriptObjectsTest::SetUp();
        savedMainLoop = Engine::Core::App().mainLoopRunning;
    }
    void TearDown() override {
        Engine::Core::App().mainLoopRunning = savedMainLoop;
        ScriptObjectsTest::TearDown();
    }

    // A scripted object entered into the world's lists.
    GameObject& Listed(Engine::AI::Instance& instance) {
        GameObject& o = Scripted(instance);
        world->World().AddObject(&o, true);
        return o;
    }
    void Update() {
        // The scratch memory lives for one update only, so nothing an update takes from it can be
        // used by the next.
        std::pmr::monotonic_buffer_resource scratch;
        Engine::World::UpdateWorld(world->World(), scratch);
    }

    bool savedMainLoop = false;
};

TEST_F(UpdateWorldScripts, EveryStepRunsTheTracksOnceAndSendsEventTwoToTheObjectsThatHandleIt) {
    // The track raises the integer at 0 and the handler for event 2 raises the one at 4, so each
    // count shows which of them ran.
    Engine::AI::Instance& handles =
        Script(VariableSetWriter().Int(0xA1, 0).Int(0xA2, 0),
               {.tracks = {{0, "var int 0\n op inc"}}, .handlers = {{2, "var int 4\n op inc"}}});
    // Two handlers only: event 2 is not among them.
    Engine::AI::Instance& short2 = Script(VariableSetWriter().Int(0xA1, 0).Int(0xA2, 0),
                                          {.tracks = {{0, "var int 0\n op inc"}}, .handlerCount = 2});
    Listed(handles);
    Listed(short2);
    Engine::Core::App().mainLoopRunning = true;
    for (int step = 0; step < 3; ++step)
        Update();
    EXPECT_EQ(IntVar(handles, 0), 3) << "the tracks run once per step";
    EXPECT_EQ(IntVar(short2, 0), 3);
    EXPECT_EQ(IntVar(handles, 4), 3) << "event 2 in every step";
    EXPECT_EQ(IntVar(short2, 4), 0);

    // The fourth step runs with the flag off: the track count goes from 3 to 4 while the handler
    // count stays at 3.
    Engine::Core::App().mainLoopRunning = false;
    Update();
    EXPECT_EQ(IntVar(handles, 0), 4);
    EXPECT_EQ(IntVar(handles, 4), 3) << "no event 2 while the main loop does not run";
}

} // namespace
