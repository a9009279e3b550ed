// Instance tracks: timers against the step, the statuses that rerun, stop and abort a run, and the
// pending event 11.
#include "ai/ScriptObjectsFixture.h"

#include "ai/instances/Tracks.h"

namespace {

namespace AI = Engine::AI;
namespace Objects = Engine::World::Objects;
using Karnwick::Testing::LibrarySlotHandler;
using Karnwick::Testing::VariableSetWriter;

// Each run of such a track adds 1 to the int at offset 0, so the variable tells how often the code
// ran.
constexpr const char* CountRun = "var int 0\n op inc";
constexpr const char* CountSecond = "var int 4\n op inc";

// Shared with the handler below, which is a plain function without a context; a test has to set it
// to 0 before its run.
int reruns = 0;
// The first two calls ask for a rerun, the third goes on to the next node, so the track ends on
// its third pass.
AI::Node* RerunTwice(AI::Node* node) {
    return ++reruns < 3 ? AI::StatusResult(AI::Status::RerunTrack) : node + 1;
}
AI::Node* Halting(AI::Node*) {
    return AI::StatusResult(AI::Status::Halt);
}
AI::Node* Aborting(AI::Node*) {
    return AI::StatusResult(AI::Status::Abort);
}

class TracksTest : public Karnwick::Testing::ScriptObjectsTest {
protected:
    AI::Instance& Tracks(std::map<int, std::string> tracks, std::map<int, std::string> handlers = {}) {
        return Script(VariableSetWriter().Int(0xA1, 0).Int(0xA2, 0),
                      {.tracks = tracks, .handlers = handlers});
    }
    // The run takes its step from the game clock, so the delta has to be set before the call.
    static bool Step(AI::Instance& instance, float seconds = 0.25f) {
        Engine::Core::Clock::Data().gameFrameDelta = seconds;
        return AI::RunInstanceTracks(&instance);
    }
};

TEST_F(TracksTest, ATrackWaitsForItsTimerAndRunsInTheStepThatEndsIt) {
    AI::Instance& instance = Tracks({{0, CountRun}});
    // The first step leaves 0.5 - 0.25 = 0.25 and the track waits; the second brings the timer to
    // 0 and runs the track at once, not one step later.
    instance.timers[0] = 0.5f;
    EXPECT_TRUE(Step(instance));
    EXPECT_FLOAT_EQ(instance.timers[0], 0.25f);
    EXPECT_EQ(IntVar(instance, 0), 0);
    EXPECT_TRUE(Step(instance));
    EXPECT_EQ(instance.timers[0], 0.0f);
    EXPECT_EQ(IntVar(instance, 0), 1);
    // The registers still hold the instance and the step after the run has returned.
    EXPECT_EQ(AI::Regs.worldA, &instance);
    EXPECT_FLOAT_EQ(AI::Regs.timeStep, 0.25f);
}

TEST_F(TracksTest, DisabledModelsAndTracksWithoutCodeDoNotRun) {
    AI::Instance& instance = Tracks({{1, CountRun}});
    instance.model->disabled = 1;
    // A disabled model is not a failure: the run returns true and executes no track.
    EXPECT_TRUE(Step(instance));
    EXPECT_EQ(IntVar(instance, 0), 0);
    instance.model->disabled = 0;
    EXPECT_TRUE(Step(instance));
    EXPECT_EQ(IntVar(instance, 0), 1);
    EXPECT_TRUE(AI::RunInstanceTracks(nullptr));
}

TEST_F(TracksTest, StatusFiveRunsTheTrackAgainInTheSameStep) {
    const LibrarySlotHandler rerun(4096, RerunTwice);
    reruns = 0;
    AI::Instance& instance = Tracks({{0, std::string(CountRun) + "\n lib 4096"}, {1, CountSecond}});
    EXPECT_TRUE(Step(instance));
    // Each rerun starts the track from its first node, so the increment before the library call
    // happens three times; track 1 still runs once in this step.
    EXPECT_EQ(IntVar(instance, 0), 3);
    EXPECT_EQ(IntVar(instance, 4), 1);
    EXPECT_EQ(instance.resume[0], instance.tracks[0]->nodes.data());
}

TEST_F(TracksTest, StatusSixStopsTheRunWhereItIsAndStatusThreeFailsIt) {
    const LibrarySlotHandler halt(4096, Halting);
    const LibrarySlotHandler abort(4097, Aborting);
    AI::Instance& halting =
        Tracks({{0, std::string(CountRun) + "\n lib 4096\n" + CountRun}, {1, CountSecond}});
    // Node 2 is the library call, behind the first increment and before the second, so a halt
    // there leaves the count at 0.
    AI::Node* const stopped = &halting.tracks[0]->nodes[2];
    halting.resume[0] = stopped;
    EXPECT_TRUE(Step(halting));
    EXPECT_EQ(halting.resume[0], stopped) << "status 6 leaves the resume node";
    EXPECT_EQ(IntVar(halting, 0), 0);
    EXPECT_EQ(IntVar(halting, 4), 0) << "the later tracks wait for the next step";

    AI::Instance& aborting =
        Tracks({{0, std::string(CountRun) + "\n lib 4097\n" + CountRun}, {1, CountSecond}});
    EXPECT_FALSE(Step(aborting));
    // The increment made before the abort stays; the run undoes nothing, but returns false and
    // skips track 1.
    EXPECT_EQ(IntVar(aborting, 0), 1);
    EXPECT_EQ(IntVar(aborting, 4), 0);
    EXPECT_EQ(aborting.resume[0], aborting.tracks[0]->nodes.data());
}

TEST_F(TracksTest, PendingEventElevenGoesToTheFirstLiveListenerInTheLaterGames) {
    for (const int game : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "game " << game);
        Engine::Core::App().gameIndex = game;
        AI::Instance& instance = Tracks({});
        AI::Instance& first = Tracks({}, {{11, CountRun}});
        AI::Instance& second = Tracks({}, {{11, CountRun}});
        vur::ziz::GameObject& firstObject = Scripted(first);
        vur::ziz::GameObject& secondObject = Scripted(second);
        instance.listeners = {AI::Listener::For(&firstObject, 1, 11),
                              AI::Listener::For(&secondObject, 1, 11)};
        instance.pendingEvent11 = 1;
        EXPECT_TRUE(Step(instance));
        // Game 0 leaves the event pending and tells nobody. Game 1 hands it to the first listener
        // alone, though the second also has a handler for event 11, and then clears it.
        EXPECT_EQ(IntVar(first, 0), game != 0 ? 1 : 0);
        EXPECT_EQ(IntVar(second, 0), 0);
        EXPECT_EQ(instance.pendingEvent11, game != 0 ? 0 : 1);
    }

    // A freed listener is not followed.
    AI::Instance& instance = Tracks({});
    // The loop left the game index at 1, where pending events are delivered. The listener entry is
    // made while the object is registered, and the event is used up even though its listener has
    // gone.
    AI::Instance& gone = Tracks({}, {{11, CountRun}});
    vur::ziz::GameObject& goneObject = Scripted(gone);
    instance.listeners = {AI::Listener::For(&goneObject, 1, 11)};
    Objects::Unregister(&goneObject);
    instance.pendingEvent11 = 1;
    EXPECT_TRUE(Step(instance));
    EXPECT_EQ(instance.pendingEvent11, 0);
}

} // namespace
