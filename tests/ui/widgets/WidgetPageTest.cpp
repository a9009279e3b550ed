// A page of widgets driven like the menu controller drives it, with SDL events read back through the
// platform layer, in the first game with a real audio session on the loopback output: clicks, a
// navigation move, a held button, the wheel, focus loss and slider keys, and the sounds and actions they
// give.
#include "input/InputFixture.h"
#include "menus/MenuSounds.h"
#include "support/EventScript.h"
#include "support/GameConfigScope.h"
#include "support/MenuSoundRecorder.h"
#include "support/PageHarness.h"
#include "support/SdlSession.h"
#include "support/SessionSounds.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Slider.h"

#include <gtest/gtest.h>

namespace widget_page_test {

using namespace Engine::UI;
using namespace Karnwick::Testing;
using Played = MenuSoundRecorder::Played;

constexpr Played Focus{Engine::Menu::FocusSoundId, 2, false};
constexpr Played Activate{Engine::Menu::ActivateSoundId, 2, false};

TEST(WidgetPageThreadedTest, ClicksMovesHoldsAndKeysGiveTheirActionsAndSounds) {
    const GameConfigScope config;
    SdlSession sdl;
    ASSERT_TRUE(sdl.Ok()) << sdl.Error();
    ResetInputForTest(0);
    SessionSounds sounds(0, {Engine::Menu::SlotFocusSoundId});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    const MenuSoundRecorder recorder;

    Page page;
    int clicked = 0;
    int held = 0;
    Button* single = AddImageButton(page.Widgets(), {1, 1});
    single->Arrange({0.1f, 0.2f, 0.2f, 0.2f});
    single->SetAction([&] { ++clicked; });
    Button* repeat = AddImageButton(page.Widgets(), {1, 1});
    repeat->Arrange({0.6f, 0.2f, 0.2f, 0.2f});
    repeat->repeatWhileHeld = 1;
    repeat->SetAction([&] { ++held; });
    Slider* slider = page.Widgets().Emplace<Slider>();
    slider->Arrange({0.1f, 0.6f, 0.8f, 0.1f});
    slider->SetRange(0, 10);
    slider->SetValue(5);
    std::vector<int> commits;
    slider->SetOnCommit([&](int v) { commits.push_back(v); });

    PageHarness harness(page);
    EventScript script;
    Engine::Menu::FocusSoundPlayed() = false;

    // Over the first button: its hover sound; a click activates it.
    script.MouseMove(128, 144);
    harness.Send(script);
    harness.Frame();
    script.Click(1, 128, 144);
    harness.Send(script);
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(recorder.Sounds(), (std::vector<Played>{Focus, Activate}));

    // A navigation move to the second button plays the move's focus sound; its hover then plays none.
    recorder.Clear();
    script.Key(Scancode::Right);
    harness.Send(script);
    EXPECT_NEAR(harness.Pointer().x, 0.7f, 1e-6f);
    EXPECT_NEAR(harness.Pointer().y, 0.3f, 1e-6f);
    harness.Frame();
    EXPECT_TRUE(repeat->Hovered());
    EXPECT_EQ(recorder.Sounds(), (std::vector<Played>{Focus}));

    // Held: once on the press, once after a quarter second, then focus loss cancels it.
    recorder.Clear();
    Engine::Menu::FocusSoundPlayed() = false;
    script.MouseDown(1, 448, 144);
    harness.Send(script);
    EXPECT_EQ(held, 1);
    harness.Frame(1.0f / 60.0f, 0.1);
    harness.Frame(1.0f / 60.0f, 0.15);
    EXPECT_EQ(held, 2);
    script.Wheel(1.0f).FocusLost();
    harness.Send(script);
    harness.Frame(1.0f / 60.0f, 1.0);
    script.MouseUp(1, 448, 144);
    harness.Send(script);
    EXPECT_EQ(held, 2);
    EXPECT_EQ(recorder.Sounds(), (std::vector<Played>{Activate, Activate}));

    // Over the slider's track: its hover sound; the right key steps with the change cue.
    recorder.Clear();
    Engine::Menu::FocusSoundPlayed() = false;
    script.MouseMove(320, 312);
    harness.Send(script);
    harness.Frame();
    script.Key(Scancode::Right);
    harness.Send(script);
    EXPECT_EQ(slider->Value(), 6);
    EXPECT_EQ(commits, std::vector<int>{6});
    EXPECT_NEAR(harness.Pointer().x, 0.5f, 1e-6f) << "the slider used the key: no navigation";
    EXPECT_EQ(recorder.Sounds(), (std::vector<Played>{Focus}));
    EXPECT_EQ(recorder.Cues(), std::vector<int>{Engine::Menu::ValueChangeCue});
    EXPECT_TRUE(Engine::Menu::FocusSoundPlayed());
    Engine::Menu::FocusSoundPlayed() = false;
    ResetInputForTest(1);
}

} // namespace widget_page_test
