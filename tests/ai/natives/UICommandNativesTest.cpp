// The front end's natives through the real dispatch and the real menu controller: the answers of script
// requests, the UI commands, the save-failed and load-failed messages, the chariot-race result, and the
// screen texts with their groups.
#include "menus/MenuFixture.h"

#include "menus/MenuHooks.h"
#include "profiles/RaceRecords.h"
#include "support/NativeHarness.h"
#include "support/ProfileFixtures.h"
#include "ui/ScreenText.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace Karnwick::Testing;
namespace Menu = Engine::Menu;
namespace P = Engine::Profiles;
namespace T = Engine::Text;

// Puts the script dispatch on top of the menu fixture. The race session, the screen texts and
// their groups are reached through static accessors and outlive a test, so both ends of the
// fixture clear the texts and groups, and the session is copied and put back.
class UICommandNativesTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        natives.emplace(); // after the fixture's own fatal exit, so the harness reports the fatal end
        savedSession_ = P::RaceSession();
        T::ScreenText::Clear();
        T::ScreenTextGroup::ResetGroups();
    }
    void TearDown() override {
        T::ScreenText::Clear();
        T::ScreenTextGroup::ResetGroups();
        P::RaceSession() = savedSession_;
        // The harness goes before the base fixture is torn down, the reverse of the order in
        // SetUp.
        natives.reset();
        MenuTest::TearDown();
    }
    // Runs one native that must end normally and push exactly one value. The checks are EXPECTs
    // because an ASSERT cannot be used in a function that returns a value. With nothing pushed the
    // result is -12345, which no test here expects, so the caller's comparison fails as well.
    std::int32_t IntOf(int game, std::uint16_t id, std::initializer_list<NativeArg> args = {}) {
        const NativeCall call = natives->Call(game, id, args);
        EXPECT_EQ(call.fatal, "") << id;
        EXPECT_EQ(call.pushes.size(), 1u) << id;
        return call.pushes.empty() ? -12345 : call.pushes.back().Int();
    }
    // Sends a message and its argument through native 16186. The answer depends on the message:
    // its own number, another number, a request token, or 0.
    std::int32_t Command(int game, std::int32_t message, std::int32_t arg = 0) {
        return IntOf(game, 16186, {Int(message), Int(arg)});
    }
    // A finished race of the third game waiting to be recorded in the test's folder.
    void RaceFinished(std::uint64_t race, std::int32_t variant, std::uint64_t micros) {
        P::ChariotRaceSession& s = P::RaceSession();
        // Resetting the whole session also drops the result of an earlier race, so a later look at
        // the result tells of this race alone.
        s = P::ChariotRaceSession{};
        s.state = 1;
        s.raceIndex = race;
        s.variant = variant;
        s.elapsedMicros = micros;
        s.recordsFolder = folder.Path();
    }

    // Optional, so that SetUp decides when the harness is built; a plain member would already
    // exist before the base SetUp runs.
    std::optional<NativeHarness> natives;

private:
    P::ChariotRaceSession savedSession_;
};

// The answer 0 stands for several cases: a request still waiting, a token that is not the current
// one, and a token outside the range. A script cannot tell them apart by the value.
TEST_F(UICommandNativesTest, RequestResultsAnswerOnlyTheCurrentTokenInItsRange) {
    const std::uint32_t token = Menu::BeginScriptRequest();
    ASSERT_EQ(token, 0x10000u);
    EXPECT_EQ(IntOf(1, 16185, {Int(0x10000)}), 0) << "pending";
    ASSERT_TRUE(Menu::AnswerScriptRequest(token, 3));
    EXPECT_EQ(IntOf(1, 16185, {Int(0x10000)}), 3);
    EXPECT_EQ(IntOf(1, 16185, {Int(0x10001)}), 0) << "another token";
    EXPECT_EQ(IntOf(1, 16185, {Int(0xFFFF)}), 0) << "below the range";
    // Written in by hand so that the argument equals the current token; this case is about the
    // range, not about a mismatch.
    Menu::ScriptRequests().token = 0x20000;
    EXPECT_EQ(IntOf(1, 16185, {Int(0x20000)}), 0) << "above the range";
}

TEST_F(UICommandNativesTest, UICommandsOpenPagesAndAnswerTheirNumbers) {
    EXPECT_EQ(Command(1, 7), 22) << "the save page opens";
    EXPECT_EQ(Menu::Controller().pendingId, Menu::SaveMenuId);
    // No tick has run since the save page was asked for, so it is still pending and a second
    // command gets 0.
    EXPECT_EQ(Command(1, 7), 0) << "refused during the change";
    Menu::CloseMenus();

    // This message answers with the token of a new script request, the value a script then passes
    // to 16185, and not with the page number 44.
    const std::int32_t token = Command(1, 13);
    EXPECT_EQ(token, 0x10000);
    EXPECT_EQ(Menu::Controller().pendingId, 44);
    EXPECT_EQ(Command(1, 37), 0) << "one request at a time";
    Menu::CloseMenus();

    EXPECT_EQ(Command(0, 45), 0);
    EXPECT_EQ(Command(0, 78), 78);
    // Messages 85 and 84 are a pair: the first sets the region flag, the second clears it, and
    // each answers its own number.
    EXPECT_EQ(Command(0, 85), 85);
    EXPECT_TRUE(Menu::Controller().inGameRegionFlag);
    EXPECT_EQ(Command(0, 84), 84);
    EXPECT_FALSE(Menu::Controller().inGameRegionFlag);

    EXPECT_EQ(Command(1, 5), 5);
    EXPECT_TRUE(Menu::Controller().inGameMenuOpen);
    // A page asked for is first pending and becomes current during ticks; the in-game menu gets
    // that time before message 1 closes it.
    Ticks(5);
    EXPECT_EQ(Command(1, 1), 1);
    EXPECT_FALSE(Menu::Controller().inGameMenuOpen);
    EXPECT_FALSE(Menu::IsActive());

    EXPECT_EQ(Command(0, 6), 6);
    EXPECT_EQ(Menu::Controller().pendingId, 14) << "game over";
    Menu::CloseMenus();
}

// The answer is 4 in both cases, so the choice shows in the pending page alone. No profile is made
// between the two calls; the main menu flag is what changes the outcome.
TEST_F(UICommandNativesTest, TheReturnToTheFrontEndOpensTheMainMenuOrTheProfilePages) {
    EXPECT_EQ(Command(1, 4), 4);
    EXPECT_EQ(Menu::Controller().pendingId, 1) << "no profiles";
    Menu::CloseMenus();
    Menu::Controller().mainMenuFlag = true;
    EXPECT_EQ(Command(1, 4), 4);
    EXPECT_EQ(Menu::Controller().pendingId, Menu::MainMenuId);
}

TEST_F(UICommandNativesTest, AnUnsupportedMessageEndsTheProgramWithACriticalLine) {
    // Called directly, because IntOf expects no fatal end. The harness hands the fatal text and
    // the log back, and the -7 in the line shows that the argument was read with its sign.
    const NativeCall call = natives->Call(1, 16186, {Int(2), Int(-7)});
    EXPECT_NE(call.fatal, "");
    EXPECT_NE(call.log.find("[critical] ExecuteUICommand: unsupported AI message 2 (0x2), arg -7"),
              std::string::npos)
        << call.log;
}

// With argument 0 the native is called again and again: the first call opens page 20 and remembers
// the request's token, calls before the answer return 0, and the call after it returns 1, forgets
// the token and closes the menus. Argument 1 takes the short way and closes without asking.
TEST_F(UICommandNativesTest, TheSaveFailedMessagePollsItsRequestAndClosesTheInGameMenuOnceAnswered) {
    Menu::OpenInGameMenu();
    Ticks(5);
    ASSERT_TRUE(Menu::Controller().inGameMenuOpen);
    EXPECT_EQ(IntOf(1, 16503, {Int(0)}), 0);
    EXPECT_EQ(Menu::Controller().pendingId, 20);
    const std::uint32_t token = Menu::ScriptRequests().token;
    EXPECT_EQ(Menu::Controller().saveFailedToken, token);
    Ticks(5);
    EXPECT_EQ(IntOf(1, 16503, {Int(0)}), 0) << "pending";
    EXPECT_EQ(Menu::Controller().currentId, 20);
    ASSERT_TRUE(Menu::AnswerScriptRequest(token, 1));
    EXPECT_EQ(IntOf(1, 16503, {Int(0)}), 1);
    EXPECT_EQ(Menu::Controller().saveFailedToken, 0u);
    EXPECT_FALSE(Menu::IsActive()) << "the menus closed";
    EXPECT_FALSE(Menu::Controller().inGameMenuOpen);
    EXPECT_FALSE(Menu::Controller().menuPause);

    Menu::OpenInGameMenu();
    Ticks(5);
    EXPECT_EQ(IntOf(1, 16503, {Int(1)}), 1) << "closing at once";
    EXPECT_FALSE(Menu::Controller().inGameMenuOpen);
    EXPECT_FALSE(Menu::IsActive());
}

// Polls like the save-failed message, but with a token of its own, and the answered call leads on
// to page 10 where the other one closes the menus.
TEST_F(UICommandNativesTest, TheLoadFailedMessageOpensTheLoadPageOnceAnswered) {
    EXPECT_EQ(IntOf(0, 16504), 0);
    EXPECT_EQ(Menu::Controller().pendingId, 11);
    EXPECT_FALSE(Menu::ScriptRequests().saveQuestion);
    Ticks(5);
    EXPECT_EQ(IntOf(0, 16504), 0) << "pending";
    ASSERT_TRUE(Menu::AnswerScriptRequest(Menu::Controller().loadFailedToken, 1));
    Ticks(5);
    EXPECT_EQ(IntOf(0, 16504), 1);
    EXPECT_EQ(Menu::Controller().pendingId, 10) << "the load page";
}

// The page opens and answers 9 even though the entry is missing. The second call repeats the same
// line before any tick, so the refusal comes from the page change and not from the text.
TEST_F(UICommandNativesTest, TheThirdGamesStringTableMessageOpensTheMessagePageOnlyWhenNoneIsOpen) {
    EXPECT_EQ(IntOf(2, 16187, {Line("strref 0x0B001234 3")}), 9);
    EXPECT_EQ(Menu::Controller().pendingId, Menu::TutorialId);
    EXPECT_EQ(Menu::Controller().tutorialText, "") << "a missing entry is an empty text";
    EXPECT_EQ(IntOf(2, 16187, {Line("strref 0x0B001234 3")}), 0) << "a page is changing";
}

TEST_F(UICommandNativesTest, ARaceResultIsRecordedOnceThenTheResultPageOpens) {
    // The time is cut to whole milliseconds, not rounded: 61,005,999 microseconds become 61005 ms,
    // shown as 01:01.005 and stored as 61005.
    RaceFinished(0, 0, 61'005'999);
    const NativeCall first = natives->Call(2, 16186, {Int(10010), Int(0)});
    ASSERT_EQ(first.pushes.size(), 1u);
    EXPECT_EQ(first.pushes[0].Int(), 0);
    EXPECT_NE(first.log.find("[info] Chariot Races: finished Ashgate in 01:01.005"), std::string::npos);
    ASSERT_TRUE(P::RaceSession().result);
    EXPECT_EQ(*P::RaceSession().result, 0u) << "a first race is a new best with improvement 0";
    // Starts from a file of empty records and changes one entry, so comparing all bytes also shows
    // a write to any other record.
    std::vector<RaceRecordFixture> expected = EmptyRaceRecords();
    expected[0] = {0x01000D51, 0, 61005, 61005};
    const ByteVector bytes = ChariotRaceFileBytes(expected);
    EXPECT_EQ(ReadFileBytes(folder / "ChariotRaces.dat"), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(Menu::Controller().pendingId, 15);
    EXPECT_TRUE(Menu::ScriptRequests().pending);

    Menu::CloseMenus();
    EXPECT_EQ(Command(2, 10010), 0) << "again without a waiting result";
    EXPECT_EQ(ReadFileBytes(folder / "ChariotRaces.dat"), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(Menu::Controller().pendingId, 15) << "the request and page still run";
    Menu::CloseMenus();

    // A slower race replaces the last time, 70000, and leaves the best time at 61005. The result
    // is then empty, which differs from the 0 of a first race.
    RaceFinished(0, 0, 70'000'000);
    EXPECT_EQ(Command(2, 10010), 0);
    EXPECT_FALSE(P::RaceSession().result) << "not a new best";
    expected[0] = {0x01000D51, 0, 70000, 61005};
    const ByteVector slower = ChariotRaceFileBytes(expected);
    EXPECT_EQ(ReadFileBytes(folder / "ChariotRaces.dat"), std::string(slower.begin(), slower.end()));
    Menu::CloseMenus();

    EXPECT_EQ(Command(1, 10010), 0) << "other games";
    EXPECT_FALSE(Menu::IsActive());
}

TEST_F(UICommandNativesTest, AnUnreadableRecordsFileIsKeptWithAnErrorLine) {
    ByteVector damaged = ChariotRaceFileBytes(EmptyRaceRecords());
    // One flipped bit is enough for the file to be refused. The later comparison includes that
    // bit, so the file must be neither repaired nor replaced, and the result page opens all the
    // same.
    damaged[10] ^= 0x40;
    folder.Write("ChariotRaces.dat", damaged);
    RaceFinished(1, 1, 5'000'000);
    const NativeCall call = natives->Call(2, 16186, {Int(10010), Int(0)});
    EXPECT_NE(call.log.find("[error] Chariot Races: existing records were left unchanged"),
              std::string::npos);
    EXPECT_EQ(ReadFileBytes(folder / "ChariotRaces.dat"), std::string(damaged.begin(), damaged.end()));
    EXPECT_EQ(Menu::Controller().pendingId, 15);
}

TEST_F(UICommandNativesTest, ScreenTextsShowCentredAndTheirGroupsFillInPushOrder) {
    EXPECT_EQ(
        IntOf(1, 17550, {String("Hall"), Int(0x7F00FF00), Float(1.5f), Int(1), Float(0.5f), Float(0.5f)}), 0);
    const T::ScreenTextSlot& slot = T::ScreenText::Slots()[0];
    EXPECT_TRUE(slot.used);
    EXPECT_EQ(slot.x, -2) << "centred";
    EXPECT_EQ(slot.colour, 0x7F00FF00u);
    EXPECT_EQ(slot.size, 1.5f);
    EXPECT_EQ(IntOf(1, 17550, {String("Door"), Int(-1), Int(1), Int(0), Int(0), Float(0.25f)}), 1)
        << "ints are taken for the floats";

    // A new group has to start its list afresh. With the old count of 10 kept, the first text
    // pushed would not land in slots[0] as expected below.
    T::ScreenTextEffects()[0].count = 10; // the slot list an earlier effect left
    EXPECT_EQ(IntOf(1, 17553,
                    {Float(-1.0f), Int(0x11223344), Int(0x55667788), Float(0.25f), Float(0.75f), Int(3),
                     Float(-2.0f), Float(-1.0f)}),
              0);
    const T::ScreenTextEffect& effect = T::ScreenTextEffects()[0];
    EXPECT_TRUE(effect.active);
    EXPECT_EQ(effect.duration, 0.0f) << "a negative duration counts as 0";
    EXPECT_EQ(effect.colourFrom, 0x11223344u);
    EXPECT_EQ(effect.colourTo, 0x55667788u);
    EXPECT_EQ(effect.alphaFrom, 0.25f);
    EXPECT_EQ(effect.alphaTo, 0.75f);
    // The argument was 3 but 1 is stored: repeat is a yes or no, not a number of rounds.
    EXPECT_EQ(effect.repeat, 1u);
    EXPECT_EQ(effect.delay, 2.0f) << "a negative begin is a delay";
    EXPECT_EQ(effect.windowEnd, T::ScreenTextNoWindowEnd);
    EXPECT_EQ(effect.slots[0], -1);

    natives->Call(1, 17554, {Int(1), Int(0)});
    EXPECT_EQ(effect.slots[0], 1);
    // Group 5 has not been opened yet. This must come before the loop below, which opens it.
    natives->Call(1, 17554, {Int(0), Int(5)});
    EXPECT_EQ(T::ScreenTextEffects()[5].slots[0], -1) << "an inactive group takes nothing";
    // Groups run from 0 to 29, so 30 is the first number past the end; the call just has to come
    // back.
    natives->Call(1, 17554, {Int(0), Int(30)});

    // Group 0 is already in use, so 29 more calls take 1 to 29 and each answers its index. That
    // makes 30, and the next call gets -1.
    for (int i = 1; i < 30; ++i)
        ASSERT_EQ(IntOf(0, 17553, {Float(1), Int(0), Int(0), Float(0), Float(1), Int(0), Float(0), Float(0)}),
                  i);
    EXPECT_EQ(IntOf(0, 17553, {Float(1), Int(0), Int(0), Float(0), Float(1), Int(0), Float(0), Float(0)}), -1)
        << "a 31st";

    EXPECT_TRUE(natives->Call(1, 17551, {}).pushes.empty());
    EXPECT_FALSE(T::ScreenText::Slots()[0].used);
    EXPECT_FALSE(T::ScreenTextEffects()[0].active);
}

} // namespace
