// The change sound of selectors and sliders with a real audio session on the loopback output: the
// value-change cue in the first two games, slot 1's sound in the third, and the tick's focus-sound flag
// taken; no sound for a selection of the current option, SetOptions or a slider setter.
#include "input/InputFixture.h"
#include "menus/MenuSounds.h"
#include "support/GameConfigScope.h"
#include "support/MenuSoundRecorder.h"
#include "support/SessionSounds.h"
#include "ui/widgets/Selector.h"
#include "ui/widgets/Slider.h"

#include <gtest/gtest.h>

namespace value_sound_test {

using namespace Engine::UI;
using Karnwick::Testing::MenuSoundRecorder;

TEST(ValueSoundThreadedTest, SelectorAndSliderStepsPlayTheGamesChangeSound) {
    for (const int game : {0, 1, 2}) {
        SCOPED_TRACE(game);
        const Karnwick::Testing::GameConfigScope config;
        Karnwick::Testing::ResetInputForTest(game);
        Karnwick::Testing::SessionSounds sounds(game, {Engine::Menu::SlotFocusSoundId});
        ASSERT_TRUE(sounds.Ready()) << sounds.Error();
        const MenuSoundRecorder recorder;
        ChildList list;
        SelectorStyle style;
        style.rect = {0.1f, 0.1f, 0.5f, 0.05f};
        Selector* selector = AddSelector(list, style, {"A", "B"}, 0);
        Slider slider;
        slider.Arrange({0.1f, 0.5f, 0.3f, 0.05f});
        slider.SetRange(0, 3);

        Engine::Menu::FocusSoundPlayed() = false;
        selector->Select(0);
        selector->SetOptions({"A", "B", "C"}, 1);
        slider.SetValue(2);
        EXPECT_TRUE(recorder.Cues().empty());
        EXPECT_TRUE(sounds.Events().empty());
        EXPECT_FALSE(Engine::Menu::FocusSoundPlayed());

        selector->Select(2);
        EXPECT_TRUE(Engine::Menu::FocusSoundPlayed());
        Engine::Menu::FocusSoundPlayed() = false;
        slider.Step(1);
        EXPECT_TRUE(Engine::Menu::FocusSoundPlayed());
        if (game < 2) {
            EXPECT_EQ(recorder.Cues(), (std::vector<int>{Engine::Menu::ValueChangeCue, Engine::Menu::ValueChangeCue}));
            EXPECT_TRUE(sounds.Events().empty());
        } else {
            EXPECT_TRUE(recorder.Cues().empty());
            EXPECT_EQ(sounds.Events(),
                      (std::vector<std::uint32_t>{Engine::Menu::SlotFocusSoundId, Engine::Menu::SlotFocusSoundId}));
        }
        EXPECT_TRUE(recorder.Sounds().empty()) << "the arrows' own sounds are off";

        // The slider's hover focus sound in the first two games while the flag is clear.
        Engine::Menu::FocusSoundPlayed() = false;
        FrameState frame;
        frame.pointerActive = true;
        frame.pointer = {0.25f, 0.525f};
        slider.Update(frame);
        EXPECT_EQ(slider.HoveredPart(), Slider::Track);
        EXPECT_EQ(recorder.Sounds().size(), game < 2 ? 1u : 0u);
        Engine::Menu::FocusSoundPlayed() = false;
        Karnwick::Testing::ResetInputForTest(1);
    }
}

} // namespace value_sound_test
