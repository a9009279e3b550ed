// The Sounds page: volumes shown and stored through the half-step slider positions, the marks of the
// reverb and virtualization buttons, the defaults, and the music level of a real audio session.
#include "menus/PageFixture.h"

#include "audio/session/Session.h"
#include "core/config/GameSettings.h"
#include "menus/options/OptionRows.h"
#include "menus/options/SoundsPage.h"
#include "support/AudioSessionKit.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/Text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace UI = Engine::UI;
using Karnwick::Testing::FindButton;
using Karnwick::Testing::MenuPageTest;
using Karnwick::Testing::RowLabels;
using Karnwick::Testing::Widgets;

using SoundsPageTest = MenuPageTest;

// Steps by one until the value matches, storing a volume on the way at each position. The target
// must be within the slider's range or the loop does not end.
void MoveTo(UI::Slider& slider, int target) {
    while (slider.Value() != target)
        slider.Step(target > slider.Value() ? 1 : -1);
}

// Reading a volume truncates to a whole percent and storing adds half a percent. The stored value
// thus lies in the middle of its position's range, and float rounding cannot push it to the
// neighbour.
TEST(SoundsVolumes, PositionsTruncateAndStoreTheHalfStep) {
    struct Case {
        float volume;
        int position;
    };
    // 0.755 and 0.75 both show as 75, 0.009 is 0.9 percent and shows as 0, and volumes outside 0
    // to 1 are held at the ends.
    for (const Case c : {Case{0.755f, 75}, Case{0.75f, 75}, Case{1.0f, 100}, Case{0.0f, 0}, Case{0.009f, 0},
                         Case{1.5f, 100}, Case{-0.2f, 0}}) {
        SCOPED_TRACE(c.volume);
        EXPECT_EQ(UI::VolumeSliderPosition(c.volume), c.position);
    }
    EXPECT_FLOAT_EQ(UI::SliderPositionVolume(75), 0.755f);
    EXPECT_FLOAT_EQ(UI::SliderPositionVolume(1), 0.015f);
    EXPECT_EQ(UI::SliderPositionVolume(100), 1.0f) << "(100 + 0.5) / 100 is held at 1";
    // Position 0 is exempt from the half step: it must store true silence, not 0.005.
    EXPECT_EQ(UI::SliderPositionVolume(0), 0.0f);
    EXPECT_EQ(UI::FormatPercent(75), "75%");
    EXPECT_EQ(UI::FormatPercent(-3), "-3%");
}

TEST_F(SoundsPageTest, TheRowsShowTheVolumesAndTheSlidersStoreThem) {
    UseGame(0);
    Engine::Config::SetMusicVolume(0.755f);
    Engine::Config::SetVoicesVolume(0.0f);
    UI::Sounds page;
    EXPECT_EQ(RowLabels(page.Widgets()),
              (std::vector<std::string>{"P_SoundsMenu.MusicVolume", "P_SoundsMenu.VoicesVolume",
                                        "P_SoundsMenu.EffectsVolume", "Reverberation",
                                        "P_SoundsMenu.Virtualization"}));
    // Sliders come in row order: music, voices, effects. Effects was not set here, so it shows the
    // default of 100.
    const auto sliders = Widgets<UI::Slider>(page.Widgets());
    ASSERT_EQ(sliders.size(), 3u);
    EXPECT_EQ(sliders[0]->Value(), 75);
    EXPECT_EQ(sliders[0]->Maximum(), 100);
    EXPECT_EQ(sliders[1]->Value(), 0);
    EXPECT_EQ(sliders[2]->Value(), 100);
    // Looks through the texts afresh at each call, so it also sees labels changed by later slider
    // moves.
    const auto hasText = [&](const std::string& label) {
        for (const UI::Text* text : Widgets<UI::Text>(page.Widgets()))
            if (text->Label() == label)
                return true;
        return false;
    };
    EXPECT_TRUE(hasText("75%"));
    EXPECT_TRUE(hasText("0%"));

    // Up stores 0.765 and down again stores (75 + 0.5) / 100 = 0.755, the value the page opened
    // with.
    sliders[0]->Step(1);
    sliders[0]->Step(-1);
    EXPECT_FLOAT_EQ(Engine::Config::MusicVolume(), 0.755f);
    MoveTo(*sliders[1], 100);
    EXPECT_EQ(Engine::Config::VoicesVolume(), 1.0f);
    MoveTo(*sliders[2], 0);
    EXPECT_EQ(Engine::Config::EffectsVolume(), 0.0f);
    EXPECT_TRUE(hasText("100%"));
}

// Changes are judged by the stored volume, not by the slider's position. Opening at 0.75 shows 75,
// but returning to 75 stores 0.755, which differs from the opening value, so Back asks.
TEST_F(SoundsPageTest, MovingBackToTheFirstPositionStillAsks) {
    UseGame(1);
    Engine::Config::SetMusicVolume(0.75f);
    UI::Sounds page;
    UI::Slider* music = Widgets<UI::Slider>(page.Widgets()).at(0);
    music->Step(1);
    music->Step(-1);
    EXPECT_EQ(music->Value(), 75);
    EXPECT_FLOAT_EQ(Engine::Config::MusicVolume(), 0.755f);
    page.Back();
    EXPECT_EQ(Drain(), (std::vector<std::string>{"popup SoundApplyConfirm.Text"}));
}

TEST_F(SoundsPageTest, ReverbAndVirtualizationButtonsStoreTheirValueAndMoveTheMarks) {
    UseGame(2);
    UI::Sounds page;
    UI::Button* reverbOff = nullptr;
    UI::Button* reverbOn = nullptr;
    // The first "On"/"Off" pair is the reverb row, the second the virtualization row.
    std::vector<UI::Button*> on, off;
    // Both rows use the same "On" and "Off" labels, so the order of the widgets is the one thing
    // that tells them apart.
    for (UI::Button* button : Widgets<UI::Button>(page.Widgets())) {
        if (button->Label() == "P_GameOptions.TutorialsOn")
            on.push_back(button);
        if (button->Label() == "P_GameOptions.TutorialsOff")
            off.push_back(button);
    }
    ASSERT_EQ(on.size(), 2u);
    ASSERT_EQ(off.size(), 2u);
    reverbOn = on[0];
    reverbOff = off[0];
    UI::Button* automatic = FindButton(page.Widgets(), "Auto");
    ASSERT_NE(automatic, nullptr);
    // The marks before any press come from the settings in force: reverb on and virtualization
    // automatic.
    EXPECT_EQ(reverbOn->selected, 1);
    EXPECT_EQ(automatic->selected, 1);

    reverbOff->Activate(false);
    off[1]->Activate(false);
    // A reference into the current settings, so the checks after later presses see the new values.
    const Engine::Config::SoundSettings& sound = Engine::Config::CurrentSettings().sound;
    EXPECT_FALSE(sound.reverbEnabled);
    // The mode is 0 for Auto, 1 for On and 2 for Off. Pressing one button must also clear the mark
    // of the one selected before.
    EXPECT_EQ(sound.virtualizationMode, 2);
    EXPECT_EQ(reverbOn->selected, 0);
    EXPECT_EQ(reverbOff->selected, 1);
    EXPECT_EQ(automatic->selected, 0);
    EXPECT_EQ(off[1]->selected, 1);
    on[1]->Activate(false);
    EXPECT_EQ(sound.virtualizationMode, 1);
    EXPECT_EQ(on[1]->selected, 1);
    EXPECT_EQ(off[1]->selected, 0);
}

// Every setting that the test changes first differs from its default, so a reset that skipped it
// would show.
TEST_F(SoundsPageTest, DefaultsAreFullVolumeAutomaticAndReverbAndAreSaved) {
    UseGame(0);
    Engine::Config::SetMusicVolume(0.3f);
    Engine::Config::SetEffectsVolume(0.2f);
    Engine::Config::CurrentSettings().sound.reverbEnabled = false;
    Engine::Config::CurrentSettings().sound.virtualizationMode = 2;
    UI::Sounds page;
    page.ResetToDefaults();
    // Called directly, without the question. It posts "close" as the question's Yes does, and no
    // failure popup, since the write succeeds.
    EXPECT_EQ(Drain(), (std::vector<std::string>{"close"}));
    const Engine::Config::SoundSettings& sound = Engine::Config::CurrentSettings().sound;
    EXPECT_EQ(sound.musicVolume, 1.0f);
    EXPECT_EQ(sound.voicesVolume, 1.0f);
    EXPECT_EQ(sound.effectsVolume, 1.0f);
    EXPECT_TRUE(sound.reverbEnabled);
    EXPECT_EQ(sound.virtualizationMode, 0);
    // The file holds words for these two settings, so mode 0 is written as "auto".
    EXPECT_EQ(Saved("sound", "reverb_enabled"), "true");
    EXPECT_EQ(Saved("sound", "virtualization_mode"), "auto");
    // A missing entry reads as "0" and fails the comparison instead of throwing.
    EXPECT_FLOAT_EQ(std::stof(Saved("sound", "music_volume").value_or("0")), 1.0f);
    // The open page's sliders must follow the reset too, not just the settings.
    for (UI::Slider* slider : Widgets<UI::Slider>(page.Widgets()))
        EXPECT_EQ(slider->Value(), 100);
    page.Back();
    EXPECT_EQ(Drain(), (std::vector<std::string>{"back"})) << "the saved defaults are the snapshot";
}

// Uses a real audio session to show that a slider move reaches the mixer's category 0 at once,
// without leaving the page or saving.
TEST(SoundsSession, TheMusicCategoryFollowsTheSlider) {
    // This test has no fixture, so it holds its own configuration scope. Being declared first, it
    // outlives the audio kit and the page.
    Karnwick::Testing::GameConfigScope config;
    Karnwick::Testing::AudioSessionKit kit(1);
    ASSERT_TRUE(kit.Initialize()) << kit.Error();
    UI::Sounds page;
    UI::Slider* music = Widgets<UI::Slider>(page.Widgets()).at(0);
    MoveTo(*music, 50);
    // Position 50 stores 0.505, and 20 * log10(0.505) is about -5.93 dB.
    EXPECT_NEAR(Engine::Audio::Session::CategoryVolumeDb(0), 20.0f * std::log10(0.505f), 1e-3f);
    MoveTo(*music, 0);
    // A volume of 0 has no finite decibel value, so silence is expected as exactly -96 dB.
    EXPECT_EQ(Engine::Audio::Session::CategoryVolumeDb(0), -96.0f);
}

} // namespace
