// The input, rumble and movie natives through the real dispatch: the script button map on the action
// snapshot, the camera axes, the input device, the rumble words on a virtual gamepad under the scripts'
// switch, and movie requests with the first viewing of numbered movies.
#include "input/InputFixture.h"

#include "ai/ScriptObjectsFixture.h"
#include "ai/natives/Registration.h"

#include "ai/natives/gamestate/GameValues.h"
#include "input/ActionState.h"
#include "input/Rumble.h"
#include "movies/MovieRequest.h"
#include "support/MovieStateScope.h"
#include "support/NativeHarness.h"
#include "support/SdlSession.h"
#include "support/VirtualGamepad.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using namespace Karnwick::Testing;
namespace In = Engine::Input;

// Calls script natives by number through the harness and compares the value they push, or the
// global state they change, with the expected one. Tests write the live action snapshot and the
// last used device directly, so setting a button needs no device event. The script rumble state
// and the movie seen flags outlive a test, so the fixture copies both on entry and puts them back
// on exit. The rumble tests extend it with a virtual gamepad; the hook tests have their own
// fixture because the veto depends on the running model and function.
class InputNativesTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        savedRumble_ = In::ScriptRumbleState();
        savedSeen_ = Engine::AI::Natives::MovieSeenFlags();
    }
    void TearDown() override {
        Engine::AI::Natives::MovieSeenFlags() = savedSeen_;
        In::ScriptRumbleState() = savedRumble_;
        InputTest::TearDown();
    }
    std::int32_t IntOf(int game, std::uint16_t id, std::initializer_list<NativeArg> args = {}) {
        const NativeCall call = natives.Call(game, id, args);
        EXPECT_EQ(call.pushes.size(), 1u) << id;
        // The count check above does not end the helper, so an empty result must not reach back().
        // The odd fallback matches no expected answer, so the caller's comparison fails as well.
        return call.pushes.empty() ? -12345 : call.pushes.back().Int();
    }
    // Does not check the number of pushes: an empty result becomes -1, which differs from the
    // values the tests expect (5, 2 and 1).
    float FloatOf(int game, std::uint16_t id) {
        const NativeCall call = natives.Call(game, id, {});
        return call.pushes.empty() ? -1.0f : call.pushes.back().Float();
    }
    // Hands out a reference, so an assignment through it changes the snapshot the natives read.
    static In::InputSnapshot& Live() { return In::GlobalActionState().current; }

    NativeHarness natives;

private:
    In::ScriptRumble savedRumble_;
    std::array<bool, Engine::AI::Natives::MovieSeenFlagCount> savedSeen_{};
};

TEST_F(InputNativesTest, ButtonsReadThroughTheScriptMap) {
    // Script button 4 is action 6; button 33 is button 1 (action 1); 17 names no action.
    Live().held = In::ActionBit(6) | In::ActionBit(1) | In::ActionBit(0);
    // Action bit 0 is set in the three words as a decoy: a lookup that fell back to action 0 would
    // give a nonzero answer where the checks below want 0.
    Live().pressed = In::ActionBit(1) | In::ActionBit(0);
    Live().released = In::ActionBit(7) | In::ActionBit(0);
    // 7004 answers 255 for a held button, whereas 7006 and 7007 answer 1.
    EXPECT_EQ(IntOf(1, 7004, {Int(0), Int(4)}), 255);
    EXPECT_EQ(IntOf(1, 7004, {Int(0), Int(6)}), 0) << "button 6 is action 4";
    EXPECT_EQ(IntOf(1, 7004, {Int(0), Int(33)}), 255);
    EXPECT_EQ(IntOf(1, 7006, {Int(0), Int(33)}), 1);
    EXPECT_EQ(IntOf(1, 7007, {Int(0), Int(5)}), 1) << "button 5 is action 7";
    EXPECT_EQ(IntOf(1, 7007, {Int(0), Int(1)}), 0);
    // Sets the low 46 bits of the three words (64 - 18), so the zeros below come from the unmapped
    // button or the other player, not from an idle action.
    Live().held = Live().pressed = Live().released = ~std::uint64_t{0} >> 18;
    for (const std::uint16_t id : {7004, 7006, 7007}) {
        EXPECT_EQ(IntOf(1, id, {Int(0), Int(17)}), 0) << id << " button 17";
        EXPECT_EQ(IntOf(1, id, {Int(1), Int(0)}), 0) << id << " player 1";
    }
}

TEST_F(InputNativesTest, CameraAxesAreZeroForOtherPlayersAndTheDeviceTestDependsOnTheGame) {
    Live().values[static_cast<std::size_t>(In::Action::MoveRight)] = 1.0f;
    const NativeCall other = natives.Call(1, 7005, {Int(1)});
    // Fatal on purpose, since the next lines index the first push.
    ASSERT_EQ(other.pushes.size(), 1u);
    EXPECT_EQ(other.pushes[0].Vector().x, 0.0f);
    EXPECT_EQ(other.pushes[0].Vector().y, 0.0f);
    const NativeCall mine = natives.Call(1, 7005, {Int(0)});
    ASSERT_EQ(mine.pushes.size(), 1u);
    EXPECT_EQ(mine.pushes[0].Vector().z, 0.0f);

    In::GlobalDeviceState().lastDevice = 1; // the mouse
    // Games count from 0, so index 2 is the third game. The same device gives 0 here and 1 in game
    // 1.
    EXPECT_EQ(IntOf(2, 18052), 0) << "the third game asks for the keyboard";
    EXPECT_EQ(IntOf(1, 18052), 1);
    EXPECT_EQ(FloatOf(1, 18054), 5.0f);
    EXPECT_EQ(FloatOf(2, 18054), 1.0f);
    EXPECT_EQ(FloatOf(0, 18055), 2.0f);
    In::GlobalDeviceState().lastDevice = 2;
    EXPECT_EQ(IntOf(0, 18052), 0);
    EXPECT_EQ(FloatOf(0, 18055), 1.0f);
}

// Adds a virtual gamepad that records the motor words sent to it, so a test can check both what
// was sent and that nothing was.
class RumbleNativesTest : public InputNativesTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(sdl_.Ok()) << sdl_.Error();
        InputNativesTest::SetUp();
        // The gamepad must exist before Initialize, which is expected to leave it open in the
        // device state.
        pad = std::make_unique<VirtualGamepad>();
        ASSERT_TRUE(pad->Ok());
        In::Initialize();
        ASSERT_NE(In::GlobalDeviceState().gamepad, nullptr);
    }
    void TearDown() override {
        // The base tear-down runs while the virtual gamepad still exists; the gamepad goes
        // afterwards.
        InputNativesTest::TearDown();
        pad.reset();
    }
    void Call(std::uint16_t id, std::initializer_list<NativeArg> args) {
        EXPECT_TRUE(natives.Call(1, id, args).pushes.empty()) << id;
    }
    // Needs at least one recorded rumble, since back() on an empty list is undefined. The test
    // asserts a count of one before its first use.
    std::pair<int, int> Last() const { return {pad->Rumbles().back().low, pad->Rumbles().back().high}; }

    SdlSession sdl_;
    std::unique_ptr<VirtualGamepad> pad;
};

TEST_F(RumbleNativesTest, MotorWordsFollowTheStrengthsAndTheScriptSwitch) {
    EXPECT_EQ(IntOf(1, 7016), 1) << "on at start";
    // The sign is dropped: -3 is stored as 3. This native drives the high word, which is full for
    // a strength as small as 3.
    Call(7010, {Int(0), Int(-3)});
    EXPECT_EQ(In::ScriptRumbleState().firstStrength, 3);
    ASSERT_EQ(pad->Rumbles().size(), 1u);
    EXPECT_EQ(Last(), std::make_pair(0, 0xFFFF));
    // The second argument sets the low word and is limited to 255, so 300 gives 255 x 257 = 65535.
    // The third is stored as 8, and the high word keeps its value from the call before.
    Call(7011, {Int(0), Int(300), Int(-8)});
    EXPECT_EQ(In::ScriptRumbleState().secondStrength, 8);
    EXPECT_EQ(Last(), std::make_pair(65535, 0xFFFF)) << "255 x 257";
    // Two calls are needed to stop, because one native clears the low word and the other the high
    // word.
    Call(7011, {Int(0), Int(0), Int(0)});
    Call(7010, {Int(0), Int(0)});
    EXPECT_EQ(Last(), std::make_pair(0, 0)) << "both words 0: stopped";

    Call(7010, {Int(1), Int(5)});
    EXPECT_EQ(In::ScriptRumbleState().firstStrength, 0) << "player 1 changes nothing";
    Call(7010, {Int(0), Int(9)});
    // Switching off stops the motors but leaves the stored strength at 9, which is how the later
    // check tells that the ignored calls stored nothing.
    Call(7015, {Int(0)});
    EXPECT_EQ(Last(), std::make_pair(0, 0)) << "the rumble stopped";
    EXPECT_EQ(IntOf(1, 7016), 0);
    const std::size_t before = pad->Rumbles().size();
    Call(7010, {Int(0), Int(5)});
    Call(7011, {Int(0), Int(5), Int(5)});
    EXPECT_EQ(pad->Rumbles().size(), before) << "switched off";
    EXPECT_EQ(In::ScriptRumbleState().firstStrength, 9);
    // The script switch goes back on so that the setting alone explains the silence that follows.
    // The unchanged count also shows that switching on sends no rumble by itself.
    Call(7015, {Int(1)});
    Engine::Config::CurrentSettings().input.vibrationEnabled = false;
    Call(7010, {Int(0), Int(5)});
    EXPECT_EQ(pad->Rumbles().size(), before) << "vibration off";
}

TEST_F(InputNativesTest, WithoutAGamepadTheRumbleNativesDoNothing) {
    natives.Call(1, 7010, {Int(0), Int(7)});
    // With a gamepad the same call would have stored 7, so the zero shows that it returned before
    // touching the state.
    EXPECT_EQ(In::ScriptRumbleState().firstStrength, 0);
    EXPECT_EQ(In::GlobalDeviceState().rumble[0].strength, 0);
}

TEST_F(InputNativesTest, NumberedMoviesPassFlagZeroOnlyTheFirstTime) {
    MovieStateScope movies(1);
    // Cleared first, so that the request below counts as the first viewing.
    Engine::AI::Natives::MovieSeenFlags() = {};
    EXPECT_EQ(IntOf(1, 16201, {Int(1), Int(650), Int(1), Int(0)}), 1);
    // The number is padded to four digits: 650 becomes 0650.
    EXPECT_EQ(std::string(Engine::Movies::Request().name), "CINE0650.bik");
    EXPECT_FALSE(Engine::Movies::Request().skippable) << "flag 0 the first time";
    // The same arguments now give a skippable movie, because the first request marked the movie as
    // seen.
    EXPECT_EQ(IntOf(1, 16201, {Int(1), Int(650), Int(1), Int(0)}), 1);
    EXPECT_TRUE(Engine::Movies::Request().skippable);
    EXPECT_TRUE(Engine::AI::Natives::MovieSeenFlags()[11]);
    Engine::AI::Natives::MovieSeenFlags() = {};
    IntOf(1, 16201, {Int(1), Int(650), Int(1), Int(0)});
    EXPECT_FALSE(Engine::Movies::Request().skippable) << "the seen flags were cleared";
}

TEST_F(InputNativesTest, TheFirstGameSkipsTheTableAndNamedMoviesAreRequested) {
    MovieStateScope movies(0);
    Engine::AI::Natives::MovieSeenFlags() = {};
    EXPECT_EQ(IntOf(0, 16201, {Int(1), Int(0), Int(1), Int(0)}), 1);
    EXPECT_TRUE(Engine::Movies::Request().skippable);
    // The first game neither reads nor writes the seen flags: flag 0 gave a skippable movie at
    // once and left no mark.
    EXPECT_FALSE(Engine::AI::Natives::MovieSeenFlags()[0]);

    MovieStateScope third(2);
    EXPECT_EQ(IntOf(2, 16200, {String("GO_Gen.bik"), Int(1), Int(0)}), 1);
    EXPECT_EQ(std::string(Engine::Movies::Request().name), "GO_Gen.bik") << "requested outside a race";
    EXPECT_TRUE(Engine::Movies::Request().pending);
}

// The third game's debug-shortcut hook on scripts of its own models and functions: 7004 and 7006 read a
// vetoed button as not down or pressed; 7007 asks no hook.
class InputHookNativesTest : public ScriptObjectsTest {
protected:
    void SetUp() override {
        game = 2;
        ScriptObjectsTest::SetUp();
        ResetInputForTest(2);
        // The guard is made before registering, so that dropping it in TearDown takes these
        // registrations back.
        tables.emplace();
        Engine::AI::Natives::RegisterAll();
    }
    void TearDown() override {
        tables.reset();
        ResetInputForTest();
        ScriptObjectsTest::TearDown();
    }
    // Runs the body as function id of an instance of the model; the two ints it assigned.
    std::pair<int, int> CallIn(std::uint32_t model, std::uint32_t id, const std::string& body) {
        // Both variables start at -1, so an answer the body failed to assign cannot pass for 0, 1
        // or 255. They are four bytes each, hence the offsets 0 and 4 below.
        Engine::AI::Instance& instance = Script(VariableSetWriter().Int(0xA1, -1).Int(0xA2, -1), {}, model);
        Declare(id);
        // The body is wrapped as function id and reached by a call, since the hook looks at which
        // function is running.
        Prepared("fn " + std::to_string(id) + "\n" + body + "\n endfn");
        EXPECT_EQ(Run(Linked("call " + std::to_string(id) + "\n endargs"), &instance),
                  Engine::AI::Status::Completed);
        // Emptied after the run, so the next case in the same test declares its function into an
        // empty table.
        Engine::AI::ClearFunctionTable();
        return {IntVar(instance, 0), IntVar(instance, 4)};
    }
    // Builds a body that asks two natives about one button of player 0. The first answer goes to
    // the variable at offset 0 and the second to offset 4, the places CallIn reads.
    static std::string Asks(int first, int second, int button) {
        const std::string args = " int 0\n int " + std::to_string(button) + "\n";
        return "var int 0\n" + args + " lib " + std::to_string(first) + "\n op assign\n var int 4\n" + args +
               " lib " + std::to_string(second) + "\n op assign";
    }

    GameConfigScope gameConfig;
    std::optional<HandlerTablesGuard> tables;
};

TEST_F(InputHookNativesTest, TheDebugShortcutHookVetoesHeldAndPressedButtonsButNotReleasedOnes) {
    In::InputSnapshot& live = In::GlobalActionState().current;
    // The same actions are held, pressed and released at once, so a 0 can come only from the veto.
    // The rows marked elsewhere confirm that the buttons do read as down or pressed.
    live.held = live.pressed = live.released = In::ActionBit(3) | In::ActionBit(13);
    // The rows come in pairs with the same model and button and function ids one apart. Only the
    // first answer changes within a pair; 7007 gives 1 in all four rows.
    const struct {
        const char* what;
        std::uint32_t model, function;
        int first, button;
        std::pair<int, int> answers;
    } cases[] = {
        {"7004 vetoed in its function", 0xF300020C, 22214, 7004, 3, {0, 1}},
        {"7004 elsewhere", 0xF300020C, 22215, 7004, 3, {255, 1}},
        {"7006 vetoed in its function", 0x82000149, 21920, 7006, 13, {0, 1}},
        {"7006 elsewhere", 0x82000149, 21921, 7006, 13, {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CallIn(c.model, c.function, Asks(c.first, 7007, c.button)), c.answers);
    }
}

} // namespace
