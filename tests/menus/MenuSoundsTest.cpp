// The menus' sounds and music with a real audio session on the loopback output: the focus sound held in
// the frame a page showed, the third game's music and voice lines, and nothing without a session.
#include "menus/MenuSounds.h"
#include "ai/machine/VmHooks.h"
#include "input/InputFixture.h"
#include "menus/MenuFixture.h"
#include "menus/Menus.h"
#include "support/GameConfigScope.h"
#include "support/MenuSoundRecorder.h"
#include "support/SessionSounds.h"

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
    SessionSounds sounds(2, {0x700000, 0x81004B});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    const SoundsScope scope;
    Menu::EndMenuMusic();
    EXPECT_TRUE(sounds.Events().empty()) << "before the music played";
    Menu::EnsureMenuMusic();
    EXPECT_EQ(Menu::MenuMusicState(), 2);
    EXPECT_TRUE(Played(sounds, 0x700000));
    Menu::EnsureMenuMusic();
    EXPECT_EQ(sounds.Events().size(), 1u) << "playing already";
    Menu::EndMenuMusic();
    EXPECT_EQ(Menu::MenuMusicState(), 0);
    Menu::PlayMenuEventSound(10);
    EXPECT_TRUE(Played(sounds, 0x81004B));
}

// The exclusive cues play on the scripts' in-game menu controller, one at a time.
class MenuCueThreadedTest : public Karnwick::Testing::MenuTest {};

TEST_F(MenuCueThreadedTest, ASecondExclusiveCueIsIgnoredWhileTheFirstPlays) {
    const Karnwick::Testing::GameConfigScope config;
    MenuController(InGameKey);
    Engine::Core::App().gameIndex = 1;
    SessionSounds sounds(1, {0xF00A0004, 0xF00A0008});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    const SoundsScope scope;
    // The sound resolver leaves the ids as they are.
    struct ResolverScope {
        decltype(Engine::AI::VmHookSlots::referenceResolver) saved = Engine::AI::VmHooks().referenceResolver;
        ResolverScope() {
            Engine::AI::VmHooks().referenceResolver = [](std::uint16_t, std::uint32_t key) { return key; };
        }
        ~ResolverScope() { Engine::AI::VmHooks().referenceResolver = saved; }
    } resolver;
    Menu::PlayMenuCue(6);
    Menu::PlayMenuCue(7);
    EXPECT_EQ(sounds.Events(), (std::vector<std::uint32_t>{0xF00A0004})) << "the second waits out the first";
    ASSERT_EQ(sounds.Played().size(), 1u);
    sounds.End(sounds.Played()[0].id);
    Menu::PlayMenuCue(7);
    EXPECT_EQ(sounds.Events(), (std::vector<std::uint32_t>{0xF00A0004, 0xF00A0008}));
}

} // namespace
