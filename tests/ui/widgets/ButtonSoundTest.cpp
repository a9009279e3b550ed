// The button's sounds with a real audio session on the loopback output: the focus sound when the hover
// begins (not when a navigation move has played one in the same tick) and the activate sound, in the
// first and second games only; nothing without a ready session.
#include "input/InputFixture.h"
#include "menus/MenuSounds.h"
#include "support/GameConfigScope.h"
#include "support/MenuSoundRecorder.h"
#include "support/SessionSounds.h"
#include "ui/widgets/Button.h"

#include <gtest/gtest.h>

namespace button_sound_test {

using namespace Engine::UI;
using Karnwick::Testing::MenuSoundRecorder;
using Played = MenuSoundRecorder::Played;

FrameState Over(Point pointer) {
    FrameState frame;
    frame.pointer = pointer;
    frame.pointerActive = true;
    frame.dt = 1.0f / 60.0f;
    return frame;
}

TEST(ButtonSoundThreadedTest, HoverAndActivateSoundsOfTheFirstTwoGames) {
    for (const int game : {0, 1, 2}) {
        SCOPED_TRACE(game);
        const Karnwick::Testing::GameConfigScope config;
        Karnwick::Testing::ResetInputForTest(game);
        Karnwick::Testing::SessionSounds sounds(game, {Engine::Menu::SlotFocusSoundId});
        ASSERT_TRUE(sounds.Ready()) << sounds.Error();
        const MenuSoundRecorder recorder;
        ChildList list;
        Button* button = AddImageButton(list, {1, 1});
        button->Arrange({0.25f, 0.25f, 0.25f, 0.25f});
        int actions = 0;
        button->SetAction([&] { ++actions; });

        // A navigation move has played the tick's focus sound: the hover that it causes stays silent.
        Engine::Menu::FocusSoundPlayed() = true;
        button->Update(Over({0.3f, 0.3f}));
        EXPECT_TRUE(recorder.Sounds().empty());
        button->Update(Over({0.9f, 0.9f}));

        Engine::Menu::FocusSoundPlayed() = false;
        button->Update(Over({0.3f, 0.3f}));
        button->Update(Over({0.35f, 0.3f})); // still hovered: no second sound
        button->Activate(false);
        EXPECT_EQ(actions, 1);
        if (game < 2) {
            EXPECT_EQ(recorder.Sounds(), (std::vector<Played>{{Engine::Menu::FocusSoundId, 2u, false},
                                                              {Engine::Menu::ActivateSoundId, 2u, false}}));
        } else {
            EXPECT_TRUE(recorder.Sounds().empty());
        }
        EXPECT_FALSE(Engine::Menu::FocusSoundPlayed()) << "a hover does not take the tick's flag";

        // Sounds off: the action alone.
        button->sounds = 0;
        recorder.Clear();
        button->Activate(false);
        EXPECT_TRUE(recorder.Sounds().empty());
        EXPECT_EQ(actions, 2);
        Karnwick::Testing::ResetInputForTest(1);
    }
}

TEST(ButtonSoundTest, NoSoundWithoutAReadySession) {
    const MenuSoundRecorder recorder;
    ChildList list;
    Button* button = AddImageButton(list, {1, 1});
    button->Arrange({0.25f, 0.25f, 0.25f, 0.25f});
    int actions = 0;
    button->SetAction([&] { ++actions; });
    Engine::Menu::FocusSoundPlayed() = false;
    button->Update(Over({0.3f, 0.3f}));
    EXPECT_TRUE(button->Hovered());
    button->Activate(true); // no alternate action: the action
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(recorder.Sounds().empty());
    Engine::Menu::PlayMenuCue(Engine::Menu::ActivateCue);
    EXPECT_TRUE(recorder.Cues().empty());
}

} // namespace button_sound_test
