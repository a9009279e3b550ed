// The menus' sounds and music with a real audio session on the loopback output: the focus sound held in
// the frame a page showed, the third game's music and voice lines, and nothing without a session.
#include "menus/MenuSounds.h"
#include "ai/machine/VmHooks.h"
#include "audio/session/Session.h"
#include "audio/streaming/Reader.h"
#include "input/InputFixture.h"
#include "menus/MenuFixture.h"
#include "menus/Menus.h"
#include "support/GameConfigScope.h"
#include "support/MenuSoundRecorder.h"
#include "support/SessionSounds.h"
#include "support/StreamReaderKit.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace Menu = Engine::Menu;
using Karnwick::Testing::MenuSoundRecorder;
using Karnwick::Testing::SessionSounds;

bool Played(SessionSounds& sounds, std::uint32_t id) {
    const std::vector<std::uint32_t> events = sounds.Events();
    return std::find(events.begin(), events.end(), id) != events.end();
}

struct SoundsScope {
    SoundsScope() { Menu::ResetMenuSounds(); }
    ~SoundsScope() { Menu::ResetMenuSounds(); }
};

TEST(MenuSoundsThreadedTest, TheFocusSoundWaitsOutTheFrameAPageShowed) {
    const Karnwick::Testing::GameConfigScope config;
    Karnwick::Testing::ResetInputForTest(1);
    SessionSounds sounds(1, {Menu::PageShownSlotSound, Menu::CloseSlotSound});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    const SoundsScope scope;
    const MenuSoundRecorder recorder;
    Menu::PlayMenuEventSound(2);
    EXPECT_TRUE(Played(sounds, Menu::PageShownSlotSound));
    EXPECT_TRUE(Menu::FocusSoundPlayed());
    Menu::PlayMenuEventSound(0);
    EXPECT_TRUE(recorder.Sounds().empty());
    Menu::FocusSoundPlayed() = false;
    Menu::PlayMenuEventSound(0);
    EXPECT_EQ(recorder.Sounds(), (std::vector<MenuSoundRecorder::Played>{{Menu::FocusSoundId, 2, false}}));
    Menu::PlayMenuEventSound(3);
    EXPECT_TRUE(Played(sounds, Menu::CloseSlotSound));

    sounds.Close();
    recorder.Clear();
    Menu::FocusSoundPlayed() = false;
    for (int event = 0; event <= 13; ++event)
        Menu::PlayMenuEventSound(event);
    EXPECT_TRUE(recorder.Sounds().empty()) << "no session: nothing";
}

TEST(MenuSoundsThreadedTest, TheThirdGamesMusicEndsOnlyAfterItPlayedAndEventTenSpeaks) {
    const Karnwick::Testing::GameConfigScope config;
    Karnwick::Testing::ResetInputForTest(2);
    // The music streams, as music does: the session keeps it on its type's channel.
    SessionSounds sounds(2, {0x700000, 0x81004B}, {0x700000});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    const SoundsScope scope;
    Menu::EndMenuMusic();
    EXPECT_TRUE(sounds.Events().empty()) << "before the music played";
    Menu::EnsureMenuMusic();
    EXPECT_EQ(Menu::MenuMusicState(), 2);
    EXPECT_TRUE(Played(sounds, 0x700000));
    Menu::EnsureMenuMusic();
    EXPECT_EQ(sounds.Events().size(), 1u) << "playing already";
    // The music is a type-10 sound (slot 19) on that type's channel, 2; slot 20 with -1 takes it off.
    using Engine::Audio::Session;
    ASSERT_NE(Session::GameSoundState::Current(), nullptr);
    const auto musicChannelTop = [] { return Session::GameSoundState::Current()->channels.at(2).Top(); };
    EXPECT_EQ(musicChannelTop().type, 10);
    EXPECT_EQ(musicChannelTop().sound, 0x700000);
    Menu::EndMenuMusic();
    EXPECT_EQ(Menu::MenuMusicState(), 0);
    EXPECT_NE(musicChannelTop().type, 10) << "slot 20 took the music off its channel";
    Menu::PlayMenuEventSound(10);
    EXPECT_TRUE(Played(sounds, 0x81004B));
}

// While a bank set loads the music waits (state 1) and each tick asks again; the first tick after the
// load starts it.
class MenuMusicThreadedTest : public Karnwick::Testing::MenuTest {};

TEST_F(MenuMusicThreadedTest, TheMusicWaitsForLoadingBankSetsAndTheTickRetriesIt) {
    const Karnwick::Testing::GameConfigScope config;
    Karnwick::Testing::ResetInputForTest(2);
    SessionSounds sounds(2, {0x700000});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    const SoundsScope scope;
    using Session = Engine::Audio::Session;
    ASSERT_GT(Session::SetBankSetLoaded("all", false, false), 0);
    ASSERT_TRUE(sounds.Kit().SettleBanks());
    // A held read keeps the set's bank read waiting behind it.
    Karnwick::Testing::BlockingAudioFile blocker(sounds.Kit().Path(), 4);
    const auto held = Engine::Audio::Streaming::QueueRead(blocker.File(), 0, 4);
    ASSERT_GT(Session::SetBankSetLoaded("all", true, true), 0);
    ASSERT_TRUE(Session::IsBankSetLoading());

    Menu::EnsureMenuMusic();
    EXPECT_EQ(Menu::MenuMusicState(), 1);
    Menu::Tick(0.25f);
    Menu::Tick(0.25f);
    EXPECT_EQ(Menu::MenuMusicState(), 1) << "still loading";
    EXPECT_TRUE(sounds.Events().empty());

    ASSERT_TRUE(blocker.Release("abcd"));
    ASSERT_TRUE(sounds.Kit().SettleBanks());
    Menu::Tick(0.25f);
    EXPECT_EQ(Menu::MenuMusicState(), 2);
    EXPECT_EQ(sounds.Events(), (std::vector<std::uint32_t>{0x700000}));
}

// The exclusive cues play on the scripts' in-game menu controller, one at a time.
class MenuCueThreadedTest : public Karnwick::Testing::MenuTest {};

// The recorder's events after the first `seen`, which then counts them all.
std::vector<std::uint32_t> EventsSince(const MenuSoundRecorder& recorder, std::size_t& seen) {
    const std::vector<std::uint32_t> events = recorder.Events();
    std::vector<std::uint32_t> added(
        events.begin() + static_cast<std::ptrdiff_t>(std::min(seen, events.size())), events.end());
    seen = events.size();
    return added;
}

// The sound resolver leaves the ids as they are.
struct ResolverScope {
    decltype(Engine::AI::VmHookSlots::referenceResolver) saved = Engine::AI::VmHooks().referenceResolver;
    ResolverScope() {
        Engine::AI::VmHooks().referenceResolver = [](std::uint16_t, std::uint32_t key) { return key; };
    }
    ~ResolverScope() { Engine::AI::VmHooks().referenceResolver = saved; }
};

TEST_F(MenuCueThreadedTest, ASecondExclusiveCueIsIgnoredWhileTheFirstPlays) {
    const Karnwick::Testing::GameConfigScope config;
    MenuController(InGameKey);
    Engine::Core::App().gameIndex = 1;
    SessionSounds sounds(1, {0xF00A0004, 0xF00A0008});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    const SoundsScope scope;
    const ResolverScope resolver;
    Menu::PlayMenuCue(6);
    Menu::PlayMenuCue(7);
    EXPECT_EQ(sounds.Events(), (std::vector<std::uint32_t>{0xF00A0004})) << "the second waits out the first";
    ASSERT_EQ(sounds.Played().size(), 1u);
    sounds.End(sounds.Played()[0].id);
    Menu::PlayMenuCue(7);
    EXPECT_EQ(sounds.Events(), (std::vector<std::uint32_t>{0xF00A0004, 0xF00A0008}));
}

// Cue 2 (page shown) is slot 1's 0x190002 in the second and third games and the focus sound on the menu
// object in the first; cue 5 is the first game's own exclusive cue 0xF00A0003, nothing elsewhere; cues
// 6 and 7 play 0xF00A0004 and 0xF00A0008 in every game; cues outside 0..8 play nothing. One session per
// game, the exclusive cue forgotten between cases.
class MenuCuePerGameThreadedTest : public Karnwick::Testing::MenuTest,
                                   public ::testing::WithParamInterface<int> {};

TEST_P(MenuCuePerGameThreadedTest, CueTwoAndTheExclusiveCuesPlayTheirGamesSounds) {
    const Karnwick::Testing::GameConfigScope config;
    MenuController(InGameKey);
    const int game = GetParam();
    const int savedGame = Engine::Core::App().gameIndex;
    Engine::Core::App().gameIndex = game;
    const std::uint32_t page =
        game == 0 ? Menu::FocusSoundId : static_cast<std::uint32_t>(Menu::PageShownSlotSound);
    const std::vector<std::uint32_t> five =
        game == 0 ? std::vector<std::uint32_t>{0xF00A0003} : std::vector<std::uint32_t>{};
    const std::vector<std::pair<int, std::vector<std::uint32_t>>> cases{
        {2, {page}}, {5, five}, {6, {0xF00A0004}}, {7, {0xF00A0008}}, {9, {}}, {-1, {}}};
    const MenuSoundRecorder recorder(game);
    ASSERT_TRUE(recorder.Ready()) << recorder.Error();
    std::size_t seen = 0;
    for (const auto& [cue, expected] : cases) {
        SCOPED_TRACE(cue);
        const SoundsScope scope;
        Menu::PlayMenuCue(cue);
        EXPECT_EQ(EventsSince(recorder, seen), expected);
    }
    Engine::Core::App().gameIndex = savedGame;
}

INSTANTIATE_TEST_SUITE_P(Games, MenuCuePerGameThreadedTest, ::testing::Values(0, 1, 2));

// The third game's menu events: its own slot sounds and voice lines, nothing for the first games' focus,
// activation and exclusive cues.
TEST_F(MenuCueThreadedTest, TheThirdGamesEventsPlayItsSlotSoundsAndVoiceLines) {
    const Karnwick::Testing::GameConfigScope config;
    MenuController(InGameKey);
    MenuController(FrontEndKey);
    const int savedGame = Engine::Core::App().gameIndex;
    Engine::Core::App().gameIndex = 2;
    const MenuSoundRecorder recorder(2);
    ASSERT_TRUE(recorder.Ready()) << recorder.Error();
    const SoundsScope scope;
    const std::vector<std::pair<int, std::vector<std::uint32_t>>> cases{
        {0, {}},          {1, {}},          {3, {0x190009}}, {4, {0x190007}}, {5, {}},
        {6, {0x81004E}},  {7, {}},          {8, {0x190007}}, {9, {0x81004C}}, {11, {0x81004F}},
        {12, {0x810049}}, {13, {0x810050}}, {14, {}}};
    std::size_t seen = 0;
    for (const auto& [event, expected] : cases) {
        SCOPED_TRACE(event);
        Menu::PlayMenuEventSound(event);
        EXPECT_EQ(EventsSince(recorder, seen), expected);
    }
    Engine::Core::App().gameIndex = savedGame;
}

} // namespace
