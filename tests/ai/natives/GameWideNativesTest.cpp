// Game-wide natives through the real dispatch: game-time freezes, the menus' region, byte packing, the save
// group's stack natives, retiring a session world's objects and the level regions.
#include "ai/ScriptObjectsFixture.h"

#include "ai/machine/ValueTypes.h"
#include "ai/natives/gamestate/LevelRegion.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/LoadHooks.h"
#include "input/ActionState.h"
#include "input/DeviceState.h"
#include "menus/Menus.h"
#include "support/NativeHarness.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/objects/ObjectRegistry.h"

#include <cstring>

namespace {

namespace AI = Engine::AI;
using namespace Karnwick::Testing;
namespace Flags = vur::ziz::ObjectFlags;

// Fixture that saves the menus' region and the designated objects around each test. The input and
// loading tests change other global state and restore that in their own bodies, so a new test that
// touches more globals must do the same.
class GameWideNativesTest : public ScriptObjectsTest {
protected:
    void SetUp() override {
        ScriptObjectsTest::SetUp();
        savedRegion = Engine::Menu::Region();
        savedDesignated = AI::Designated;
    }
    void TearDown() override {
        AI::Designated = savedDesignated;
        Engine::Menu::Region() = savedRegion;
        ScriptObjectsTest::TearDown();
    }
    // Expects exactly one pushed value and returns it as an integer. After a failed expectation
    // the test runs on, so an empty result yields -12345 instead of reading from an empty vector.
    std::int32_t IntOf(int forGame, std::uint16_t id, std::initializer_list<NativeArg> args = {}) {
        const NativeCall call = natives.Call(forGame, id, args);
        EXPECT_EQ(call.pushes.size(), 1u) << id;
        return call.pushes.empty() ? -12345 : call.pushes.back().Int();
    }

    NativeHarness natives;
    int savedRegion = -1;
    AI::DesignatedObjects savedDesignated;
};

TEST_F(GameWideNativesTest, FreezesNestAndTheFirstGameLetsTheDepthFallBelowZero) {
    Engine::Core::Clock::State& clock = Engine::Core::Clock::Data();
    for (const int forGame : {0, 1, 2}) {
        SCOPED_TRACE(forGame);
        // The clock is global and the pass for game 0 ends at depth -1, so each pass has to set
        // its own starting point.
        clock.freezeDepth = 0;
        clock.gameMicros = 5'000'000;
        clock.gameSeconds = 5.0f;
        clock.frozenOffsetMicros = 0;
        clock.frozenOffsetSeconds = 0.0f;
        EXPECT_EQ(IntOf(forGame, 7105), 1);
        EXPECT_EQ(IntOf(forGame, 7105), 2);
        // Moves the clock by hand from 5 to 7 seconds while two freezes are open. Micros and
        // seconds are separate fields and have to be moved together.
        clock.gameMicros = 7'000'000;
        clock.gameSeconds = 7.0f;
        EXPECT_EQ(IntOf(forGame, 7106), 1);
        EXPECT_EQ(clock.frozenOffsetMicros, 0) << "still frozen";
        // Only the release that brings the depth to 0 books the frozen span: 7,000,000 - 5,000,000
        // = 2,000,000 micros. The inner release before it leaves the offset at 0.
        EXPECT_EQ(IntOf(forGame, 7106), 0);
        EXPECT_EQ(clock.frozenOffsetMicros, 2'000'000) << "the frozen span is left out of game time";
        // One release too many takes game 0 to -1, while the later games stop at 0.
        EXPECT_EQ(IntOf(forGame, 7106), forGame == 0 ? -1 : 0);
    }
    // The play-time reset ends every freeze at once and counts from 0.
    clock.freezeDepth = 0;
    // Two freezes are open when 7110 runs, so a depth of 0 afterwards shows a full reset and not a
    // single release.
    natives.Call(1, 7105, {});
    natives.Call(1, 7105, {});
    EXPECT_TRUE(natives.Call(1, 7110, {}).pushes.empty());
    EXPECT_EQ(clock.freezeDepth, 0);
    EXPECT_EQ(Engine::Core::Clock::PlayTimeSeconds(), 0);
}

TEST_F(GameWideNativesTest, MenuRegionsFollowEachGamesCodes) {
    // The same code can mean different things: 0 is region 0 in game 0 and no region in game 1. In
    // the later games 53 and 47 map to themselves while the codes just after them give -1, yet 65
    // in game 1 gives region 1.
    const struct {
        int game;
        std::int32_t code, region;
    } cases[] = {
        {0, 0, 0},  {0, 11, 1},  {0, 111, 3}, {0, 4207, 3}, {0, 999, -1}, {0, 821, 42},
        {1, 0, -1}, {1, 53, 53}, {1, 54, -1}, {1, 65, 1},   {2, 47, 47},  {2, 48, -1},
    };
    for (const auto& c : cases) {
        // 99 is none of the expected regions, so the -1 cases prove that an unknown code writes -1
        // and does not keep the old region.
        Engine::Menu::Region() = 99;
        EXPECT_TRUE(natives.Call(c.game, 16500, {Int(c.code)}).pushes.empty());
        EXPECT_EQ(Engine::Menu::Region(), c.region) << c.game << " " << c.code;
    }
}

TEST_F(GameWideNativesTest, TheInputResetStopsRumbleAndLeavesNoActionHeldPressedOrReleased) {
    namespace Input = Engine::Input;
    Input::ActionState& actions = Input::GlobalActionState();
    Input::DeviceState& devices = Input::GlobalDeviceState();
    // Copies of the whole state, taken before the loop; the live state is reached through the
    // references above.
    const Input::ActionState savedActions = actions;
    const auto savedRumble = devices.rumble;
    const Input::HoldState savedHold = devices.hold;
    for (const int forGame : {0, 1, 2}) {
        SCOPED_TRACE(forGame);
        // All three snapshots are filled, since a button left in any one of them would escape a
        // check of the current snapshot alone. Iterating over pointers makes the writes reach the
        // live state.
        for (Input::InputSnapshot* s : {&actions.current, &actions.replay, &actions.stepBase}) {
            s->held = 0x5;
            s->pressed = 0x2;
            s->released = 0x8;
            s->values[0] = 1.0f;
        }
        // Gives the history an entry, so that finding it empty later means something.
        actions.history.Append(1, actions.current);
        devices.rumble[0] = {30, 200};
        devices.hold.active = true;
        EXPECT_TRUE(natives.Call(forGame, 7012, {Int(1)}).pushes.empty());
        for (const Input::InputSnapshot* s : {&actions.current, &actions.replay, &actions.stepBase}) {
            EXPECT_EQ(s->held | s->pressed | s->released, 0u);
            EXPECT_EQ(s->values[0], 1.0f) << "the action values stay";
        }
        EXPECT_TRUE(actions.history.Empty());
        EXPECT_EQ(devices.rumble[0].strength, 0);
        EXPECT_FALSE(devices.hold.active);
    }
    actions = savedActions;
    devices.rumble = savedRumble;
    devices.hold = savedHold;
}

TEST_F(GameWideNativesTest, ALoadingPhaseStartsOnceFromNoProgress) {
    Engine::Core::AppState& app = Engine::Core::App();
    Engine::Core::LoadingScreen::State& loading = Engine::Core::LoadingScreen::Data();
    const bool savedActive = app.loadingActive;
    // Progress is read and written through load and store, so the fields are saved one by one and
    // not as a copy of the whole state.
    const float savedProgress = loading.progress.load();
    const std::int64_t savedTimes[] = {loading.startTime, loading.nextPumpTime, loading.nextDrawTime};
    app.loadingActive = false;
    loading.progress.store(0.75f);
    // A marker that shows whether the native sets the start time.
    loading.startTime = -1;
    EXPECT_TRUE(natives.Call(1, 16501, {}).pushes.empty());
    EXPECT_TRUE(app.loadingActive);
    EXPECT_EQ(loading.progress.load(), 0.0f);
    // The start time is the clock's reading, which another test's clock may leave below zero.
    const std::int64_t started = loading.startTime;
    EXPECT_NE(started, -1);
    // The loading screen is now active, so a second start must change neither the progress nor the
    // start time; otherwise the bar would jump back to 0 in the middle of a load.
    loading.progress.store(0.5f);
    natives.Call(2, 16501, {});
    EXPECT_EQ(loading.progress.load(), 0.5f) << "an active loading screen carries on";
    EXPECT_EQ(loading.startTime, started);
    app.loadingActive = savedActive;
    loading.progress.store(savedProgress);
    loading.startTime = savedTimes[0];
    loading.nextPumpTime = savedTimes[1];
    loading.nextDrawTime = savedTimes[2];
}

TEST_F(GameWideNativesTest, BytesArePackedLowestFirstAndScaledOnesWrapToTheirLowByte) {
    EXPECT_EQ(IntOf(0, 15100, {Int(1), Int(2), Int(3), Int(4)}), 0x04030201);
    // Each argument keeps only its low byte: 300 is 0x12C and gives 0x2C, and -1 gives 0xFF.
    // Nothing carries into the next byte.
    EXPECT_EQ(static_cast<std::uint32_t>(IntOf(1, 15100, {Int(1), Int(2), Int(3), Int(300)})), 0x2C030201u);
    EXPECT_EQ(IntOf(2, 15100, {Int(300), Int(-1), Int(0), Int(0)}), 0x0000FF2C);
    // The first three bytes are scaled and cut to whole numbers: 100 * 2 = 200 is 0xC8, 100 * 3 =
    // 300 wraps to 0x2C, and 100 * 0.999 = 99.9 becomes 99, or 0x63. The fourth stays at 0xFF, so
    // it is not scaled. An integer scale works like a float, and a product too large for an
    // integer gives 0.
    const struct {
        NativeArg scale;
        std::uint32_t packed;
    } scaled[] = {
        {Float(2.0f), 0xFFC8C8C8u},  {Float(3.0f), 0xFF2C2C2Cu},   {Int(3), 0xFF2C2C2Cu},
        {Float(1e30f), 0xFF000000u}, {Float(0.999f), 0xFF636363u},
    };
    for (const auto& c : scaled)
        EXPECT_EQ(
            static_cast<std::uint32_t>(IntOf(2, 15108, {Int(100), Int(100), Int(100), Int(255), c.scale})),
            c.packed)
            << c.scale.line;
}

TEST_F(GameWideNativesTest, TheSaveGroupsStackNativesReshapeTheirArguments) {
    const NativeCall six = natives.Call(0, 6504, {Int(5), Int(8)});
    ASSERT_EQ(six.pushes.size(), 1u) << "both arguments go";
    EXPECT_EQ(six.pushes[0].Int(), 1);
    EXPECT_EQ(IntOf(1, 6504, {Int(6), Int(7)}), 0);
    EXPECT_EQ(IntOf(2, 6508, {Float(4.5f)}), 1);
    // The whole vector is replaced by a zero vector. The input has no zero component, so a vector
    // passed through unchanged would fail.
    const NativeCall zero = natives.Call(1, 16600, {Vector(1, 2, 3)});
    ASSERT_EQ(zero.pushes.size(), 1u);
    EXPECT_EQ(zero.pushes[0].Vector().x, 0.0f);
    EXPECT_EQ(zero.pushes[0].Vector().z, 0.0f);
    EXPECT_TRUE(natives.Call(2, 16502, {Int(1), Int(2)}).pushes.empty());
}

TEST_F(GameWideNativesTest, RetiringTakesMatchingListedObjectsOffTheSlotWorldsLists) {
    vur::ziz::WorldContainer& super = world->World();
    vur::ziz::GameObject& plain = world->Object(Flags::Hierarchy).Enter();
    vur::ziz::GameObject& actor = world->Object(Flags::Behaviour).Enter();
    vur::ziz::GameObject& kept = world->Object(Flags::Behaviour).Enter();
    // This bit protects an object from being retired. Otherwise the object matches the same mask
    // as the actor.
    kept.stateWord |= 0x8000000u;
    ASSERT_EQ(Engine::World::Session().slots.size(), 1u);
    ASSERT_TRUE(plain.state.listed && actor.state.listed && kept.state.listed);

    // With a single slot, -1 and 1 are the nearest invalid indices. Mask -1 has every bit set, so
    // only the slot check can stop the call.
    for (const std::int32_t slot : {-1, 1}) {
        super.objectsChanged = 0;
        natives.Call(0, 8010, {Int(slot), Int(-1)});
        EXPECT_EQ(super.objectsChanged, 0u) << slot;
    }
    natives.Call(0, 8010, {Int(0), Int(0)});
    EXPECT_EQ(super.objectsChanged, 1u) << "mask 0 only marks the lists changed";
    EXPECT_TRUE(plain.state.listed && actor.state.listed && kept.state.listed);

    // The actor matches the mask and is both unlisted and excluded; the plain object lacks the
    // flag, and the kept one has it but is protected.
    natives.Call(1, 8010, {Int(0), Int(static_cast<std::int32_t>(Flags::Behaviour))});
    EXPECT_FALSE(actor.state.listed);
    EXPECT_EQ(actor.state.excluded, 1);
    EXPECT_TRUE(plain.state.listed);
    EXPECT_TRUE(kept.state.listed);
    EXPECT_EQ(kept.state.excluded, 0);
}

TEST_F(GameWideNativesTest, TheLevelRegionComesFromThePlayersHomeWorldName) {
    // The leading number picks the region, and for 065 the rest of the name decides between 4 and
    // 8, regardless of case. No underscore is needed, as 605 shows. Unknown numbers and names
    // without one give 0.
    const struct {
        const char* name;
        int region;
    } cases[] = {
        {"065_THRONEROOM", 4}, {"065_corridortothrone", 4}, {"065_Hall", 8}, {"999_x", 0}, {"020_Gate", 1},
        {"605", 13},           {"415_Bridge", 10},          {"Start", 0},    {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AI::Natives::LevelRegionOf(c.name), c.region) << c.name;

    vur::ziz::GameObject& player = world->Object(Flags::Hierarchy).Enter();
    ASSERT_NE(player.homeWorld, nullptr);
    std::strcpy(player.homeWorld->name, "065_ThroneRoom");
    // Without a player the answer is 0, the same as for an unknown name, so callers cannot tell
    // the two apart.
    AI::Designated.slot[0] = 0;
    EXPECT_EQ(AI::Natives::CurrentLevelRegion(), 0) << "no player";
    AI::Designated.slot[0] = Engine::World::Objects::TokenOf(&player);
    EXPECT_EQ(AI::Natives::CurrentLevelRegion(), 4);
}

} // namespace
