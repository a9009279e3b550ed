// The session restart in place and the activation events: spawned copies go and loaded objects stay in
// every session world, the world state goes back to its start, and events 5 then 4 reach every scripted
// object of every session world once per pass, in slot order and list order.
#include "ai/ScriptObjectsFixture.h"

#include "ai/natives/NativeState.h"
#include "ai/objects/ObjectEvents.h"
#include "core/AppState.h"
#include "world/containers/Containers.h"
#include "world/containers/WorldSession.h"
#include "world/load/LoadJournalRecorder.h"
#include "world/objects/ObjectRegistry.h"

#include <optional>
#include <utility>
#include <vector>

namespace {

namespace AI = Engine::AI;
namespace World = Engine::World;
namespace Objects = Engine::World::Objects;
using Karnwick::Testing::LibrarySlotHandler;
using Karnwick::Testing::LoadJournalRecorder;
using Karnwick::Testing::VariableSetWriter;
using vur::ziz::GameObject;

// Every event a handler of these tests ran, as {object token, event}.
std::vector<std::pair<std::uint32_t, int>>& Heard() {
    // A function-local static gives the free handler functions and the tests one shared list. It
    // outlives each test, so SetUp and TearDown both clear it.
    static std::vector<std::pair<std::uint32_t, int>> heard;
    return heard;
}
// Runs as a script operation and takes no test object, so it reports through Heard(). The object
// is read from the machine's registers at the time of the call, and the 5 is a constant, so the
// record is right only while Listening binds event 5 to this handler. Returning node + 1 moves on
// to the next node.
AI::Node* HeardFive(AI::Node* node) {
    Heard().emplace_back(Objects::TokenOf(AI::Regs.currentObject), 5);
    return node + 1;
}
AI::Node* HeardFour(AI::Node* node) {
    Heard().emplace_back(Objects::TokenOf(AI::Regs.currentObject), 4);
    return node + 1;
}

// Installs the two recording handlers around each test and puts back the global state that a
// restart changes, so the tests do not depend on their order.
class SessionRestartTest : public Karnwick::Testing::ScriptObjectsTest {
protected:
    void SetUp() override {
        ScriptObjectsTest::SetUp();
        Heard().clear();
        // Copied before a test changes anything. TearDown writes back four fields of it one by
        // one, so a test that changes another field must add it there.
        saved = Engine::Core::App();
        // After the machine's set-up, which builds the library table.
        five.emplace(4096, HeardFive);
        // The numbers 4096 and 4097 must match the "lib" lines in Listening, which tie them to
        // events 5 and 4.
        four.emplace(4097, HeardFour);
    }
    // Releases the handlers in reverse order and before the base class takes its own set-up down,
    // mirroring SetUp.
    void TearDown() override {
        four.reset();
        five.reset();
        Heard().clear();
        Engine::Core::AppState& app = Engine::Core::App();
        app.mainLoopRunning = saved.mainLoopRunning;
        app.worldResetRequested = saved.worldResetRequested;
        app.timeScale = saved.timeScale;
        app.worldDrawn = saved.worldDrawn;
        // The blend is global and not part of AppState, so it needs its own reset.
        AI::Natives::BlendValue::Current() = {};
        ScriptObjectsTest::TearDown();
    }
    // A scripted object whose handlers for 5 and 4 record what they hear, entered into a world.
    GameObject& Listening(vur::ziz::WorldContainer& into, std::uint32_t flags = 0) {
        AI::Instance& script =
            Script(VariableSetWriter().Int(0xA1, 0), {.handlers = {{4, "lib 4097"}, {5, "lib 4096"}}});
        // The handler table above lists 4 before 5, so hearing 5 first comes from the order of the
        // passes and not from the order of the table.
        GameObject& object = Scripted(script, flags);
        into.AddObject(&object, true);
        return object;
    }
    // A second session world, in slot 1.
    vur::ziz::WorldContainer& SecondWorld() {
        vur::ziz::WorldContainer& other = world->OtherWorld();
        // The session reaches worlds through its slots, so this registration is what brings the
        // events and the restart to the second world.
        World::RegisterSessionSlot(&other);
        return other;
    }

    // Optional, because a handler can be installed only after the base SetUp has run, which is
    // later than the construction of the fixture.
    std::optional<LibrarySlotHandler> five;
    std::optional<LibrarySlotHandler> four;
    Engine::Core::AppState saved;
};

TEST_F(SessionRestartTest, EventsFiveThenFourReachEveryScriptedObjectInSlotAndListOrder) {
    vur::ziz::WorldContainer& first = world->World();
    vur::ziz::WorldContainer& second = SecondWorld();
    GameObject& a = Listening(first);
    // Entered between the two listeners without a recording script. The expected list has no entry
    // for it, and the order of a and b must hold across it.
    GameObject& plain = world->Object(0).Enter();
    GameObject& b = Listening(first);
    GameObject& c = Listening(second);
    const std::uint32_t ta = Objects::TokenOf(&a), tb = Objects::TokenOf(&b), tc = Objects::TokenOf(&c);

    World::RunActivationEvents();
    EXPECT_TRUE(Heard().empty()) << "nothing changed and no restart was asked for";

    World::Session().deferredActivationRequested = true;
    // Starting from false lets the check after the run notice a flag that was left at true.
    Engine::Core::App().mainLoopRunning = false;
    World::RunActivationEvents();
    // Three objects and two events give six entries. All the fives, across both worlds, come
    // before the first four; running both events object by object would give {ta, 5}, {ta, 4}
    // instead and fail.
    const std::vector<std::pair<std::uint32_t, int>> expected{{ta, 5}, {tb, 5}, {tc, 5},
                                                              {ta, 4}, {tb, 4}, {tc, 4}};
    EXPECT_EQ(Heard(), expected);
    EXPECT_FALSE(Engine::Core::App().mainLoopRunning) << "the running flag comes back";
    EXPECT_TRUE(Objects::IsLive(&plain));
}

TEST_F(SessionRestartTest, ARestartDestroysEverySpawnedCopyKeepsTheLoadedObjectsAndStartsThemAgain) {
    vur::ziz::WorldContainer& first = world->World();
    vur::ziz::WorldContainer& second = SecondWorld();
    GameObject& loaded = Listening(first);
    GameObject& copy = world->Object(vur::ziz::ObjectFlags::SpawnedCopy).Enter();
    GameObject& farCopy = world->Object(vur::ziz::ObjectFlags::SpawnedCopy);
    // Added straight to the second world, so that a restart which cleans just the first slot is
    // caught.
    second.AddObject(&farCopy, true);
    GameObject& farLoaded = Listening(second);
    // Taken before the restart, because the copies are destroyed by it and are afterwards looked
    // up by token.
    const std::uint32_t copyToken = Objects::TokenOf(&copy), farCopyToken = Objects::TokenOf(&farCopy);

    Engine::Core::AppState& app = Engine::Core::App();
    // These values differ from the ones expected after the restart, so each check proves a change.
    app.timeScale = 0.25f;
    app.worldDrawn = true;
    // Needed for the events at the end of the restart; with the flag off none are sent, as the
    // next test shows.
    app.mainLoopRunning = true;
    app.worldResetRequested = true;
    // Both slots, and the camera below, point at objects that survive the restart. Their clearing
    // therefore comes from the reset itself and not from the loss of the object.
    AI::Designated.slot[0] = Objects::TokenOf(&loaded);
    AI::Designated.slot[1] = Objects::TokenOf(&farLoaded);
    first.view.cameraObject = &loaded;
    first.viewBytes = {7, 1, 1};
    first.viewByte = 200;
    // A script's blend three quarters of the way from 2 to 6.
    AI::Natives::BlendValue::Current() = {0.75f, 2.0f, 6.0f, 0.5f};

    // Created just before the restart, so the set-up above adds no steps to the exact list
    // compared at the end.
    LoadJournalRecorder journal;
    World::ResetWorldSession();

    EXPECT_EQ(Objects::LiveFromToken(copyToken), nullptr);
    EXPECT_EQ(Objects::LiveFromToken(farCopyToken), nullptr);
    EXPECT_TRUE(Objects::IsLive(&loaded));
    EXPECT_TRUE(Objects::IsLive(&farLoaded));
    // An entry may stay in a list once it is no longer valid; the check fails just for a valid
    // entry that still points to a copy.
    for (const vur::ziz::WorldContainer* w : {&first, &second})
        for (const vur::ziz::ObjectEntry& entry : w->objects)
            EXPECT_FALSE(entry.IsValid() && (entry.object == &copy || entry.object == &farCopy));
    EXPECT_FLOAT_EQ(app.timeScale, 1.0f);
    EXPECT_EQ(AI::Designated.slot[0], 0u);
    EXPECT_EQ(AI::Designated.slot[1], 0u);
    EXPECT_EQ(first.view.cameraObject, nullptr);
    EXPECT_EQ(first.viewBytes.projectedSize, 0);
    EXPECT_EQ(first.viewBytes.culled, 0);
    EXPECT_EQ(first.viewBytes.forcedHidden, 0);
    EXPECT_EQ(first.viewByte, 200) << "the world's loaded view byte stays";
    EXPECT_FALSE(app.worldDrawn) << "the next tick starts the world again";
    EXPECT_TRUE(World::Session().firstStepPending) << "its first running step starts the race again";
    // Each world's reset settles the blend: 5 after the first, then a new blend toward 1 not yet begun.
    const AI::Natives::BlendValue& blend = AI::Natives::BlendValue::Current();
    // The first reset gives 2 + 0.75 * (6 - 2) = 5 and starts a blend toward 1 at progress 0. The
    // second gives 5 + 0 * (1 - 5) = 5, so the value holds however many worlds follow.
    EXPECT_FLOAT_EQ(blend.value, 5.0f);
    EXPECT_EQ(blend.progress, 0.0f);
    EXPECT_EQ(blend.target, 1.0f);
    EXPECT_EQ(blend.timer, 0.0f);
    const std::vector<std::pair<std::uint32_t, int>> expected{{Objects::TokenOf(&loaded), 5},
                                                              {Objects::TokenOf(&farLoaded), 5},
                                                              {Objects::TokenOf(&loaded), 4},
                                                              {Objects::TokenOf(&farLoaded), 4}};
    EXPECT_EQ(Heard(), expected);
    // One "reset world" for each of the two session worlds, and the events come after both, so no
    // handler runs while a world still waits for its reset.
    const std::vector<std::string> steps{"finish streamed load", "reset world", "reset world",
                                         "activation events"};
    EXPECT_EQ(journal.Steps(), steps);
}

TEST_F(SessionRestartTest, OutsideTheMainLoopARestartSendsNoEvents) {
    // With a listener present, an empty list means that no event was sent, not that nobody could
    // hear it.
    Listening(world->World());
    Engine::Core::App().mainLoopRunning = false;
    Engine::Core::App().worldResetRequested = true;
    World::ResetWorldSession();
    EXPECT_TRUE(Heard().empty());
}

} // namespace
