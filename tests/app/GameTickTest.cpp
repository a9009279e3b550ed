/*
 * Runs single simulation ticks and checks which passes they call, in what order, and what state
 * they leave behind. The base fixture resets the application's globals, takes one clock step and
 * records the name of each traced pass, so most tests arrange globals, call GameTick and then
 * compare the names or the globals. A tick's extent depends on the step mode, which is derived
 * from focus, menus, time scale and movie playback, and a further fixture adds the race that
 * starts on the first running step after a load. As nearly all inputs are global, the fixtures
 * must put them back, and worlds are released only after the session that refers to them is
 * cleared.
 */
#include "app/GameTick.h"

#include "app/SpineTestSupport.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Random.h"
#include "menus/Menus.h"
#include "multiplayer/Race.h"
#include "profiles/RaceRecords.h"
#include "render/nodes/media/MediaManager.h"
#include "support/RewindFixtures.h"
#include "ui/widgets/Page.h"
#include "world/containers/Containers.h"
#include "world/containers/CurrentWorld.h"
#include "world/containers/WorldSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Engine::Core;
using Karnwick::Testing::ManualTicks;
using Karnwick::Testing::TraceRecorder;

// Kept outside the fixture because the race hook is a plain function pointer and has no context
// argument to carry results.
std::size_t worldsInRenderManagerPass = 0;
bool raceWorldRuns = false;

void CountRenderManagerWorlds(RenderManagerPass& pass, bool worldRuns) {
    worldsInRenderManagerPass = pass.worlds.worlds.size();
    raceWorldRuns = worldRuns;
}

class GameTickTest : public ::testing::Test {
protected:
    void SetUp() override {
        Karnwick::Testing::ResetShell();
        App().mainLoopRunning = true;
        // The first frame gives the clock a starting point and the second lies 16,667 microseconds
        // later, one sixtieth of a second. That is enough for TryStep to grant a step, without
        // which the fixture fails here.
        Clock::BeginFrame(0, 1.0f);
        Clock::BeginFrame(16'667, 1.0f);
        ASSERT_TRUE(Clock::TryStep(1.0f, false));
    }
    void TearDown() override {
        // The hooks belong to a test body or to the derived fixture, so the global pointer must
        // not last into the next test.
        Engine::Multiplayer::ActiveRaceHooks() = nullptr;
        Engine::Menu::Controller() = Engine::Menu::ControllerState{};
        // The session goes first because its slots and current world refer to the worlds; then the
        // shared pointers are dropped, and the registry is emptied last.
        Engine::World::Session() = Engine::World::SessionState{};
        worlds.clear();
        Engine::World::Containers::ClearRegistry();
    }

    // Two loaded worlds in active session slots; the first is listed twice.
    void LoadTwoWorlds() {
        // The fixture's vector keeps the worlds alive; the slots hold only their tokens, each with
        // 1 as the active mark.
        for (int i = 0; i < 2; ++i)
            worlds.push_back(
                Engine::World::Containers::SharedFromPointer(Engine::World::Containers::Allocate()));
        auto& slots = Engine::World::Session().slots;
        for (const auto& world : {worlds[0], worlds[1], worlds[0]})
            slots.push_back({Engine::World::Containers::TokenOf(world.get()), 1});
    }

    Karnwick::Testing::ShellState shell;
    ManualTicks ticks;
    TraceRecorder trace;
    std::vector<std::shared_ptr<vur::ziz::WorldContainer>> worlds;
};

// In the second game each world's object effects follow directly on its update. Three active slots
// give three such pairs, the world listed twice being updated twice.
TEST_F(GameTickTest, ARunningStepCallsThePassesInTheirFixedOrder) {
    App().gameIndex = 1;
    LoadTwoWorlds();
    EXPECT_TRUE(GameTick(false));
    const std::vector<std::string> expected = {
        "media tick",     "timed calls",      "update world",   "object effects", "update world",
        "object effects", "update world",     "object effects", "water",          "wind",
        "objects",        "effects",          "rift",           "render nodes",   "uv animations",
        "countdowns",     "animated textures"};
    EXPECT_EQ(trace.calls, expected);
    EXPECT_TRUE(App().worldDrawn);
}

TEST_F(GameTickTest, TheFirstGameRunsTheObjectEffectsAfterTheObjects) {
    // The same three slots as in the second game, but all the updates come first and the three
    // object effects passes wait until the objects have run.
    App().gameIndex = 0;
    LoadTwoWorlds();
    EXPECT_TRUE(GameTick(false));
    const std::vector<std::string> expected = {
        "media tick", "timed calls",  "update world",   "update world",   "update world",     "water",
        "wind",       "objects",      "object effects", "object effects", "object effects",   "effects",
        "rift",       "render nodes", "uv animations",  "countdowns",     "animated textures"};
    EXPECT_EQ(trace.calls, expected);
}

TEST_F(GameTickTest, AWorldListedTwiceIsAddedToThePassesOnce) {
    LoadTwoWorlds();
    Engine::Multiplayer::RaceHooks hooks;
    hooks.worldStep = &CountRenderManagerWorlds;
    Engine::Multiplayer::ActiveRaceHooks() = &hooks;
    EXPECT_TRUE(GameTick(false));
    // Three slots but two distinct worlds: the render manager pass drops the repeat, although the
    // per-slot updates do not.
    EXPECT_EQ(worldsInRenderManagerPass, 2u);
    EXPECT_TRUE(raceWorldRuns);
}

TEST_F(GameTickTest, TheInGameMenuFreezesTheWorldButNotTheCrossWorldPasses) {
    LoadTwoWorlds();
    Engine::World::Session().firstStepPending = true;
    Engine::Menu::Controller().inGameMenuOpen = true;
    // Read before the tick so that the single advance can be computed from it below.
    const std::uint32_t seed = CurrentGameRandom().seed;
    EXPECT_EQ(SelectStepMode(false), StepFrozen);
    EXPECT_TRUE(GameTick(false));
    EXPECT_FALSE(trace.Saw("update world"));
    for (const char* pass : {"media tick", "timed calls", "water", "wind", "objects", "effects",
                             "render nodes", "animated textures"})
        EXPECT_TRUE(trace.Saw(pass)) << pass;
    // The flag has to survive the freeze, so that the start is made up for by the first step that
    // really runs.
    EXPECT_TRUE(Engine::World::Session().firstStepPending) << "no race starts in a frozen step";
    // Unsigned 32-bit arithmetic, so the product wraps just as the generator's does. A frozen step
    // still advances the seed once.
    EXPECT_EQ(CurrentGameRandom().seed, seed * 214013u + 2531011u);
    EXPECT_EQ(CurrentGameRandom().copy, CurrentGameRandom().seed);
    EXPECT_FALSE(App().worldDrawn);
}

// The simulation's random state is the game's seed: from the renderer start's 1, each tick advances it
// once by x * 214013 + 2531011 (the render frames copy it).
TEST_F(GameTickTest, EachTickAdvancesTheSimulationRandomStateOnce) {
    const GameRandom saved = CurrentGameRandom();
    SimulationRandomState() = 1;
    // 1 * 214013 + 2531011 = 2745024. The next product and sum is 587473352323, which less 136
    // times 2^32 leaves 3357800067. The second value therefore also checks the wrap at 32 bits.
    const std::uint32_t expected[] = {2745024u, 3357800067u, 415139642u};
    for (const std::uint32_t value : expected) {
        EXPECT_TRUE(GameTick(false));
        EXPECT_EQ(SimulationRandomState(), value);
        EXPECT_EQ(CurrentGameRandom().copy, value);
    }
    CurrentGameRandom() = saved;
}

TEST_F(GameTickTest, TheFirstRunningStepConsumesTheFirstStepFlag) {
    Engine::World::Session().firstStepPending = true;
    EXPECT_TRUE(GameTick(false));
    EXPECT_FALSE(Engine::World::Session().firstStepPending);
}

// Counts calls of the raceStarted hook, which takes no arguments; SetUp sets it back to 0 for each
// test.
int racesStartedByHook = 0;
void CountRaceStart() {
    ++racesStartedByHook;
}

// The third game with its race content: a load leaves the current world's key and the first-step flag,
// and the first running step starts the race of that key.
class RaceStartTickTest : public GameTickTest {
protected:
    void SetUp() override {
        // The base goes first because it resets the shell; the third game's index, 2, would not be
        // certain to outlast that reset if it were set earlier.
        GameTickTest::SetUp();
        App().gameIndex = 2;
        Engine::Profiles::RaceSession() = {};
        Engine::Profiles::SelectedRace = {};
        Engine::Profiles::ChariotRacesAvailable = true;
        hooks.raceStarted = &CountRaceStart;
        Engine::Multiplayer::ActiveRaceHooks() = &hooks;
        racesStartedByHook = 0;
    }
    void TearDown() override {
        Engine::Profiles::RaceSession() = {};
        Engine::Profiles::SelectedRace = {};
        Engine::Profiles::ChariotRacesAvailable = false;
        Engine::World::SetCurrentWorldKey(0);
        // The base goes last. It clears the global pointer to this fixture's hooks, which are
        // still alive at that point.
        GameTickTest::TearDown();
    }
    // Leaves behind what a finished load does, without loading anything. Calling it again arms
    // another race start.
    void Loaded(std::uint32_t key) {
        Engine::World::SetCurrentWorldKey(key);
        Engine::World::Session().firstStepPending = true;
    }
    Engine::Multiplayer::RaceHooks hooks;
};

TEST_F(RaceStartTickTest, TheFirstRunningStepAfterALoadStartsTheRaceOnce) {
    Loaded(0x01000D51);
    EXPECT_TRUE(GameTick(false));
    EXPECT_EQ(Engine::Profiles::RaceSession().state, 1);
    EXPECT_EQ(Engine::Profiles::RaceSession().raceIndex, 0u);
    EXPECT_EQ(Engine::Profiles::RaceSession().variant, 0);
    EXPECT_EQ(racesStartedByHook, 1);

    // The race runs on: a later step does not start it again.
    Engine::Profiles::RaceSession().elapsedMicros = 5;
    EXPECT_TRUE(GameTick(false));
    EXPECT_EQ(Engine::Profiles::RaceSession().elapsedMicros, 5u);
    EXPECT_EQ(racesStartedByHook, 1);
}

TEST_F(RaceStartTickTest, TheSelectedVariantRunsOnlyOnTheSelectedRace) {
    struct Case {
        std::uint32_t selected;
        std::int32_t variant;
    };
    // The loaded race is the same both times and the selected variant is 1 both times. Only when
    // the selected key equals the loaded one does the variant carry over; otherwise the race runs
    // as variant 0.
    for (const Case c : {Case{0x01000D51, 1}, Case{0x0700F677, 0}}) {
        Engine::Profiles::SelectedRace = {c.selected, 1};
        Loaded(0x01000D51);
        EXPECT_TRUE(GameTick(false));
        EXPECT_EQ(Engine::Profiles::RaceSession().state, 1);
        EXPECT_EQ(Engine::Profiles::RaceSession().variant, c.variant) << std::hex << c.selected;
    }
}

TEST_F(RaceStartTickTest, AWorldThatIsNoRaceOrALoadThatBroughtNoWorldStartsNoRace) {
    // The first key belongs to no race and 0 means no current world. Both use up the first-step
    // flag and call the hook, which gives the count of 2 below, but the session's state stays 0.
    for (const std::uint32_t key : {0x12345678u, 0u}) {
        Loaded(key);
        EXPECT_TRUE(GameTick(false));
        EXPECT_EQ(Engine::Profiles::RaceSession().state, 0) << std::hex << key;
        EXPECT_FALSE(Engine::World::Session().firstStepPending);
    }
    EXPECT_EQ(racesStartedByHook, 2) << "the hook follows every first step";
}

TEST_F(GameTickTest, AResetRequestStopsTheStepBeforeTheWorlds) {
    LoadTwoWorlds();
    App().worldResetRequested = true;
    // False tells the caller that the tick was cut short. The passes across worlds are skipped
    // along with the world updates.
    EXPECT_FALSE(GameTick(false));
    EXPECT_FALSE(trace.Saw("update world"));
    EXPECT_FALSE(trace.Saw("water"));
}

TEST_F(GameTickTest, OnlyTheWorldsOfActiveSlotsAreUpdatedInSlotOrder) {
    LoadTwoWorlds();
    auto& slots = Engine::World::Session().slots;
    const std::uint32_t first = Engine::World::Containers::TokenOf(worlds[0].get());
    const std::uint32_t second = Engine::World::Containers::TokenOf(worlds[1].get());
    // Of the five slots only entries 0 and 3 count: entries 1 and 4 are inactive, and entry 2 is
    // active but has token 0, so no world. The updates are second, then first, which leaves first
    // as the current world.
    slots = {{second, 1}, {first, 0}, {0, 1}, {first, 1}, {second, 0}};
    EXPECT_TRUE(GameTick(false));
    EXPECT_EQ(std::count(trace.calls.begin(), trace.calls.end(), "update world"), 2);
    EXPECT_EQ(Engine::World::Session().currentWorld, worlds[0].get()) << "the last active slot goes last";
}

// Playback turns the signed step negative and takes the time from the recorder, while an inactive
// application makes the signed step 0 in either case. The plain delta stays at the clock's frame
// step throughout.
TEST_F(GameTickTest, TheStepParametersFollowTheApplicationAndTheRecorder) {
    Clock::Data().gameFrameDelta = 1.0f / 60.0f;
    struct Case {
        const char* name;
        bool active;
        int recorderState; // -1: no recorder
        float signedDelta;
        std::uint8_t rewinding;
    };
    const std::vector<Case> cases = {
        {"running", true, -1, 1.0f / 60.0f, 0},
        {"inactive", false, -1, 0.0f, 0},
        {"recording", true, 1, 1.0f / 60.0f, 0},
        {"playing back", true, 3, -0.025f, 1},
        {"playing back while inactive", false, 4, 0.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool wasActive = IsAppActive();
        SetAppActive(c.active);
        // Optional, so the first two cases run with no recorder at all; it goes out of scope at
        // the end of each round and does not reach the next case.
        std::optional<Karnwick::Testing::RecorderScope> recorder;
        if (c.recorderState >= 0) {
            recorder.emplace();
            recorder->Clock().state = c.recorderState;
            recorder->Clock().clockMicros = 3'500'000;
            recorder->Clock().playbackStepMicros = 25'000;
        }
        // States 3 and 4 are the playback cases of the table, while 1 records and -1 stands for no
        // recorder.
        const bool playsBack = c.recorderState >= 3;
        const Engine::World::StepParameters step = MakeStepParameters(12.5, playsBack);
        EXPECT_FLOAT_EQ(step.delta, 1.0f / 60.0f);
        EXPECT_FLOAT_EQ(step.signedDelta, c.signedDelta);
        EXPECT_EQ(step.rewinding, c.rewinding);
        // In playback the time is the recorder's 3,500,000 microseconds, 3.5 seconds, instead of
        // the game clock. The 12.5 passed in comes back only as clockSeconds.
        EXPECT_FLOAT_EQ(step.time, playsBack ? 3.5f : static_cast<float>(Clock::GameSeconds()));
        EXPECT_FLOAT_EQ(step.clockSeconds, 12.5f);
        EXPECT_EQ(step.playerWorldKey, 0u);
        SetAppActive(wasActive);
    }
}

// A channel on the stack, active, whose selected item selects the other item when its action runs.
struct SelectingScreen {
    SelectingScreen() {
        namespace M = Engine::AI::Media;
        channel = M::AllocateSlot(M::Pool::Channels, nullptr);
        first = M::AllocateSlot(M::Pool::Items, nullptr);
        second = M::AllocateSlot(M::Pool::Items, nullptr);
        // The action hangs on the first item and targets the second, so the selection moves
        // exactly when the channel runs its selected item's action. That makes a media tick
        // visible from outside.
        const std::int32_t action = M::AllocateAction(nullptr, M::SelectTarget);
        M::Manager().actions[action].targetItem = second;
        M::Manager().items[first].actions = {action};
        M::Slot& c = M::Manager().channels[channel];
        c.selectable = {first, second};
        c.selectedItem = first;
        c.state = M::Active;
        M::Manager().channelStack = {channel};
    }
    // Empties the media manager, which is global, so the channel stack does not carry over into
    // later tests.
    ~SelectingScreen() { Engine::AI::Media::ResetMedia(nullptr); }
    std::int32_t Selected() const { return Engine::AI::Media::Manager().channels[channel].selectedItem; }
    std::int32_t channel = -1, first = -1, second = -1;
};

// The movie frame goes first, while the selection is still on the first item, so an unwanted media
// tick would show as a move to the second.
TEST_F(GameTickTest, TheMediaTickRunsTheTopChannelFirstButNotInAMovieFrame) {
    SelectingScreen screen;
    EXPECT_TRUE(GameTick(true));
    EXPECT_EQ(screen.Selected(), screen.first);
    trace.calls.clear();
    EXPECT_TRUE(GameTick(false));
    EXPECT_EQ(screen.Selected(), screen.second);
    EXPECT_EQ(trace.calls.front(), "media tick");
}

TEST_F(GameTickTest, AMovieFrameSkipsTheWorldStep) {
    EXPECT_TRUE(GameTick(true));
    // Fewer passes than in a frozen step, which still runs the media tick, timed calls, water and
    // the other passes across worlds. Only these two are left in a movie frame.
    EXPECT_EQ(trace.calls, (std::vector<std::string>{"countdowns", "animated textures"}));
}

struct ModeCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table can capture nothing and have to work
    // on the globals.
    void (*arrange)();
    int mode;
};

// Each case changes just what its name says from the reset state. Stopped and frozen differ: the
// debug pause and menus 15 and 16, even while the latter is only pending, stop the step, whereas
// an overlay or a zero time scale freezes it. In the last case the third game runs on behind its
// in-game menu, which froze the step in the test further up.
const ModeCase modeCases[] = {
    {"running", [] {}, StepRunning},
    {"debug paused", [] { App().debugPaused = true; }, StepStopped},
    {"menu 15 open",
     [] {
         Engine::Menu::Controller().page = std::make_unique<Engine::UI::Page>();
         Engine::Menu::Controller().currentId = 15;
     },
     StepStopped},
    {"heading for menu 16",
     [] {
         Engine::Menu::Controller().state = Engine::Menu::TransitionState::Opening;
         Engine::Menu::Controller().pendingId = 16;
     },
     StepStopped},
    {"overlay", [] { Engine::Menu::Controller().overlay = std::make_unique<Engine::UI::Page>(); },
     StepFrozen},
    {"zero time scale", [] { App().timeScale = 0.0f; }, StepFrozen},
    {"in-game menu with time frozen in the third game",
     [] {
         App().gameIndex = 2;
         Engine::Menu::Controller().inGameMenuOpen = true;
         Clock::FreezeGameTime();
     },
     StepRunning},
};

TEST_F(GameTickTest, SelectsTheStepMode) {
    for (const ModeCase& c : modeCases) {
        // The cases share the globals, so both the shell and the menu controller are reset before
        // each; otherwise an open page or a debug pause would decide the next case too.
        Karnwick::Testing::ResetShell();
        Engine::Menu::Controller() = Engine::Menu::ControllerState{};
        c.arrange();
        EXPECT_EQ(SelectStepMode(false), c.mode) << c.name;
    }
    // The last case left the third game selected and its time frozen; both have to go before the
    // movie and focus checks.
    Karnwick::Testing::ResetShell();
    EXPECT_EQ(SelectStepMode(true), StepFrozen) << "movie frame";
    SetAppActivity(false);
    EXPECT_EQ(SelectStepMode(false), StepStopped) << "unfocused";
    // Focus is global as well, so it is given back for the tests that follow.
    SetAppActivity(true);
}

} // namespace
