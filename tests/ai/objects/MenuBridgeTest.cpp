// The menu-controller bridge: the command table with its per-game arguments, the two logged refusals,
// the race state that leaving and retrying clear, and the option word.
#include "ai/ScriptObjectsFixture.h"

#include "ai/natives/OptionFlags.h"
#include "ai/objects/MenuBridge.h"
#include "core/Log.h"
#include "multiplayer/Race.h"
#include "multiplayer/NativeWatch.h"
#include "multiplayer/RaceGlobals.h"
#include "profiles/RaceRecords.h"
#include "support/TempFolder.h"

namespace {

namespace AI = Engine::AI;
namespace Objects = Engine::World::Objects;
using Karnwick::Testing::VariableSetWriter;

// The bridge finds its two targets by these loader keys, so a controller counts as loaded only
// when it is registered under one of them.
constexpr std::uint32_t InGameKey = 0x0E0001F6;
constexpr std::uint32_t FrontEndKey = 0x0B0044CA;

// Stands in for the handler that was in the table before the watch. Only its address matters,
// since the test compares it and does not run it.
AI::Node* ReplacedNative(AI::Node* node) {
    return node + 1;
}

// Each test runs with the log open, so that refusals can be compared as text, and with the race
// session copied beforehand, because the commands under test change it.
class MenuBridgeTest : public Karnwick::Testing::ScriptObjectsTest {
protected:
    void SetUp() override {
        ScriptObjectsTest::SetUp();
        ASSERT_TRUE(Engine::Log::Open());
        savedRace = Engine::Profiles::RaceSession();
    }
    void TearDown() override {
        Engine::Profiles::RaceSession() = savedRace;
        Engine::Multiplayer::ResetRaceState();
        Engine::Log::Close();
        ScriptObjectsTest::TearDown();
    }
    // A loaded controller object under its key.
    vur::ziz::GameObject& Controller(std::uint32_t key) {
        vur::ziz::GameObject& object = Scripted(Script(VariableSetWriter().Int(0xA1, 0)));
        loader.Register(key, &object);
        return object;
    }
    // The inbox is read without a null check, so pass only objects that have one, such as those
    // made by Controller.
    static const AI::MessageInbox& Inbox(const vur::ziz::GameObject& object) {
        return *object.resourceSlots.inbox;
    }

    Karnwick::Testing::TempFolder folder;
    Engine::Profiles::ChariotRaceSession savedRace;
};

TEST_F(MenuBridgeTest, CommandsReachTheirControllerWithEachGamesArgument) {
    vur::ziz::GameObject& inGame = Controller(InGameKey);
    vur::ziz::GameObject& frontEnd = Controller(FrontEndKey);
    // The command picks the target, and some commands also replace the argument depending on the
    // game. Command 999 sends 0x0B0044C9 in game 0 but passes the caller's 2 through in game 1.
    // Command 7 passes 44 in game 0 and sends 1000 in game 2. Neighbouring numbers can go to
    // different controllers: 20 to the in-game one, 21 to the front end.
    const struct {
        int game;
        std::uint32_t command, argument;
        bool toInGame;
        std::uint32_t scriptArgument;
    } cases[] = {
        {0, 999, 2, false, 0x0B0044C9}, {1, 999, 2, false, 2},  {0, 7, 44, true, 44},
        {2, 7, 44, true, 1000},         {1, 20, 3, true, 3},    {1, 21, 3, false, 3},
        {1, 1001, 9, false, 9},         {0, 2007, 1, false, 1}, {1, 3004, 5, true, 5},
        {1, 0, 9, true, 0x0E00016C},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "game " << c.game << " command " << c.command);
        Engine::Core::App().gameIndex = c.game;
        // Both inboxes are emptied for each row, since no script runs here to consume the
        // messages. The count of 1 and slot 0 then belong to this row's command alone.
        inGame.resourceSlots.inbox->count = 0;
        frontEnd.resourceSlots.inbox->count = 0;
        EXPECT_TRUE(AI::ExecuteMenuControllerCommand(c.command, c.argument));
        const vur::ziz::GameObject& target = c.toInGame ? inGame : frontEnd;
        ASSERT_EQ(Inbox(target).count, 1u);
        EXPECT_EQ(Inbox(c.toInGame ? frontEnd : inGame).count, 0u);
        const AI::Message& message = Inbox(target).slots[0];
        EXPECT_EQ(message.id, c.command);
        EXPECT_EQ(message.argument, c.scriptArgument);
        EXPECT_EQ(message.kind, AI::MenuCommandKind);
        EXPECT_EQ(message.subject, Objects::TokenOf(&target));
    }
    // An accepted command writes nothing to the log.
    EXPECT_EQ(Karnwick::Testing::ReadLog(), "");
}

TEST_F(MenuBridgeTest, UnsupportedCommandsAndMissingControllersAreLoggedRefusals) {
    // No controller is loaded yet, but command 5 is reported as unsupported and not as lacking a
    // target, so the command is checked first. Command 21 is known and fails only on its missing
    // target. Loading the front end does not help command 6, which needs the in-game controller.
    EXPECT_FALSE(AI::ExecuteMenuControllerCommand(5, 0));
    EXPECT_FALSE(AI::ExecuteMenuControllerCommand(21, 0));
    Controller(FrontEndKey);
    EXPECT_FALSE(AI::ExecuteMenuControllerCommand(6, 0));
    EXPECT_EQ(Karnwick::Testing::ReadLog(),
              "[error] menu controller: unsupported command 5\n"
              "[error] menu controller: frontend target is unavailable for command 21\n"
              "[error] menu controller: in-game target is unavailable for command 6\n");
}

TEST_F(MenuBridgeTest, LeavingAndRetryingClearTheRaceState) {
    namespace mp = Engine::Multiplayer;
    Controller(InGameKey);
    // The watching handler occupies the native's table slot, as it would during a watch, so the
    // command has something to replace with the saved handler.
    const Karnwick::Testing::LibrarySlotHandler watched(mp::AttachNativeId, mp::WatchedNativeHandler);
    mp::NativeWatchRecord& watch = mp::NativeWatch();
    watch.savedHandler = ReplacedNative;
    watch.state = mp::WatchAwaitingController;
    watch.controllerToken = 8;
    // The generation is advanced and not reset, so the test compares it with its starting value.
    const std::uint64_t generation = watch.generation;
    Engine::Profiles::RaceSession().state = 1;

    EXPECT_TRUE(AI::ExecuteMenuControllerCommand(6, 0));
    EXPECT_EQ(Engine::Profiles::RaceSession().state, 0);
    EXPECT_EQ(watch.generation, generation + 1);
    EXPECT_EQ(watch.state, mp::WatchIdle);
    EXPECT_EQ(watch.controllerToken, 0u);
    EXPECT_EQ(watch.savedHandler, nullptr);
    EXPECT_EQ(AI::LibraryTable[AI::IdMapEntry(mp::AttachNativeId)], ReplacedNative) << "the native is back";

    // Leaving for the race pages resets the race but keeps the pending return for the front end.
    const mp::RaceHooks hooks;
    // The hooks are local to this test. The command must drop the pointer to them, which is
    // checked below.
    mp::ActiveRaceHooks() = &hooks;
    mp::PendingReturn() = {1, true};
    Engine::Profiles::RaceSession().state = 2;
    EXPECT_TRUE(AI::ExecuteMenuControllerCommand(0, 0));
    EXPECT_EQ(Engine::Profiles::RaceSession().state, 0);
    EXPECT_EQ(mp::ActiveRaceHooks(), nullptr);
    EXPECT_TRUE(mp::PendingReturn().pending);
    EXPECT_EQ(mp::PendingReturn().solo, 1);
    // The generation moves again although the watch was already idle after the first command.
    EXPECT_EQ(watch.generation, generation + 2);
}

TEST_F(MenuBridgeTest, TheOptionWordCarriesTheSettings) {
    Engine::Config::Settings& settings = Engine::Config::CurrentSettings();
    settings.sound.musicVolume = 1.0f;
    settings.sound.voicesVolume = 0.5f;
    settings.sound.effectsVolume = 0.0f;
    settings.game.slowMotionCameraFrequency = 2;
    settings.input.freeLookVerticalAxis = 1;
    settings.input.navigationHorizontalAxis = 0;
    settings.game.tutorialsEnabled = false;
    settings.game.bloodEnabled = false;
    settings.game.subtitlesEnabled = false;
    Engine::Core::App().gameIndex = 1;
    // Each volume becomes a four-bit number from 0 to 15 with the fraction dropped: 1 gives 15 at
    // bit 24 for music, 0.5 gives 7.5 and so 7 at bit 20 for voices, and 0 gives 0 at bit 16 for
    // effects. Bits 10 and 11 are set because blood and subtitles are switched off.
    EXPECT_EQ(AI::Natives::OptionWord(),
              15u << 24 | 7u << 20 | 0u << 16 | 1u << 11 | 1u << 10 | 1u << 9 | 1u << 2 | 2u);
    Engine::Core::App().gameIndex = 0;
    EXPECT_EQ(AI::Natives::OptionWord(), 15u << 24 | 7u << 20 | 1u << 9 | 1u << 2 | 2u)
        << "no blood or subtitle bits in the first game";

    const Karnwick::Testing::LibrarySlotHandler native(4096, AI::Natives::GetOptionFlags);
    // The native must push the whole word as an int. The game index is still 0, so the expected
    // word is the one checked just above.
    Run(Prepared("lib 4096"));
    EXPECT_EQ(TypeAt(0), AI::Type::Int);
    EXPECT_EQ(BitsAt(0), AI::Natives::OptionWord());
}

} // namespace
