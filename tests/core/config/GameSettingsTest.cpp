/*
 * Checks how the sound, input and game sections are read into one shared settings object, written
 * back out, and reached through single-value accessors. The read functions change
 * CurrentSettings() and the write functions turn it into a section again, so a test reads or sets
 * something and then looks at the object or the written text. Numbers with a limit are clamped,
 * and text that cannot be understood leaves the current value as it was. Because of that last
 * rule, what a setting held before a read matters to the result.
 */
#include "core/config/GameSettings.h"

#include "core/AppState.h"
#include "core/config/Settings.h"
#include "support/IniFixtures.h"
#include "support/SettingsHooksGuard.h"

#include <gtest/gtest.h>

using namespace Engine::Config;
using Karnwick::Testing::IniKeys;
using Karnwick::Testing::MakeIniDocument;

namespace {

// Settings and application state are globals, so both are reset before a test and again after it;
// otherwise a value kept from one test could decide the outcome of the next.
class GameSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CurrentSettings() = {};
        Engine::Core::App() = {};
    }
    void TearDown() override {
        CurrentSettings() = {};
        Engine::Core::App() = {};
    }
    // The read functions take the section itself, so the name "s" is only a handle for getting it
    // out of the document.
    static IniSection Section(IniKeys keys) { return MakeIniDocument({{"s", keys}}).GetSection("s"); }
    // Lists the entries in the order the section yields them, so comparing two descriptions checks
    // key order as well as values.
    static std::string Describe(const IniSection& section) {
        std::string out;
        for (const auto& [key, value] : section.Entries())
            out += key + "=" + value + "\n";
        return out;
    }
};

TEST_F(GameSettingsTest, DefaultsAreWrittenInTableOrder) {
    // The full text fixes key names, their order and the number format: a whole float is written
    // as 1, not 1.0.
    EXPECT_EQ(Describe(WriteSoundSection()),
              "music_volume=1\nvoices_volume=1\neffects_volume=1\nreverb_enabled=true\n"
              "voice_pack=\nvirtualization_mode=auto\n");
    EXPECT_EQ(Describe(WriteInputSection()),
              "mouse_sensitivity=0.44\ngamepad_sensitivity=1\ncontroller_icons_type=xbox\n"
              "free_look_horizontal_axis=normal\nfree_look_vertical_axis=normal\n"
              "navigation_horizontal_axis=normal\nnavigation_vertical_axis=normal\nvibration_enabled=true\n");
    EXPECT_EQ(
        Describe(WriteGameSection()),
        "hud_layout=pc\nslow_motion_camera_frequency=normal\ntutorials_enabled=true\nsubtitles_enabled=true\n"
        "subtitle_mode=full\nsubtitle_speaker_names=true\ntext_size=100\ntext_backdrop=40\ntext_language=\n"
        "blood_enabled=true\ntovrin_combat_end_cutscene_enabled=true\n"
        "always_allow_cutscene_fast_forward=false\ncutscene_fast_forward_speed=6\n"
        "show_special_load_map=false\n");
}

TEST_F(GameSettingsTest, SoundValuesClampAndParse) {
    struct Case {
        const char* text;
        float volume;
    };
    const Case cases[] = {{"1.5", 1.0f}, {"-0.2", 0.0f}, {"0.25", 0.25f}, {"loud", 0.7f}};
    for (const Case& c : cases) {
        // A starting value that differs from the default of 1. The unreadable "loud" has to leave
        // 0.7, so a reader that fell back to the default would fail here.
        CurrentSettings().sound.musicVolume = 0.7f;
        ReadSoundSection(Section({{"music_volume", c.text}}));
        EXPECT_EQ(MusicVolume(), c.volume) << c.text;
    }
    ReadSoundSection(Section({{"voices_volume", "0.5"},
                              {"effects_volume", "2"},
                              {"reverb_enabled", "false"},
                              {"voice_pack", " Pack One "},
                              {"virtualization_mode", "none"}}));
    // A reference, so it also shows the effect of the later read.
    const SoundSettings& sound = CurrentSettings().sound;
    EXPECT_EQ(sound.voicesVolume, 0.5f);
    EXPECT_EQ(sound.effectsVolume, 1.0f);
    EXPECT_FALSE(sound.reverbEnabled);
    // Text settings are stored as given, with the blanks at both ends.
    EXPECT_EQ(sound.voicePack, " Pack One ");
    EXPECT_EQ(sound.virtualizationMode, 2);
    // "Full" is not an accepted word in this spelling, so the 2 set by "none" stays.
    ReadSoundSection(Section({{"virtualization_mode", "Full"}}));
    EXPECT_EQ(sound.virtualizationMode, 2);

    // The setters clamp to the range 0 to 1 just as reading does.
    SetMusicVolume(2.0f);
    EXPECT_EQ(MusicVolume(), 1.0f);
    SetVoicesVolume(-1.0f);
    EXPECT_EQ(VoicesVolume(), 0.0f);
    SetEffectsVolume(0.3f);
    EXPECT_EQ(EffectsVolume(), 0.3f);
}

TEST_F(GameSettingsTest, InputValues) {
    // Sensitivities have no clamp here: 25 and -3 are stored as they are. Axis words must match in
    // case, so "Inverted" is ignored and the navigation axis stays at 0, which is written as
    // "normal".
    ReadInputSection(Section({{"mouse_sensitivity", "25"},
                              {"gamepad_sensitivity", "-3"},
                              {"controller_icons_type", "Xbox"},
                              {"free_look_horizontal_axis", "inverted"},
                              {"navigation_vertical_axis", "Inverted"},
                              {"vibration_enabled", "false"}}));
    const InputSettings& input = CurrentSettings().input;
    EXPECT_EQ(input.mouseSensitivity, 25.0f);
    EXPECT_EQ(input.gamepadSensitivity, -3.0f);
    EXPECT_EQ(input.controllerIconsType, 1);
    EXPECT_EQ(input.freeLookHorizontalAxis, 1);
    EXPECT_EQ(input.navigationVerticalAxis, 0);
    EXPECT_FALSE(input.vibrationEnabled);
    // A section with a single key changes only that setting. The text written below still holds
    // the values from the first read.
    ReadInputSection(Section({{"controller_icons_type", "nintendo_switch"}}));
    EXPECT_EQ(
        Describe(WriteInputSection()),
        "mouse_sensitivity=25\ngamepad_sensitivity=-3\ncontroller_icons_type=nintendo_switch\n"
        "free_look_horizontal_axis=inverted\nfree_look_vertical_axis=normal\n"
        "navigation_horizontal_axis=normal\nnavigation_vertical_axis=normal\nvibration_enabled=false\n");
}

TEST_F(GameSettingsTest, VibrationTurnedOffStopsTheRumble) {
    // Static, so that the hook can count without capturing anything.
    static int stops;
    Engine::Config::SettingsHooks hooks;
    hooks.stopRumble = [] { ++stops; };
    // Keeps the hooks installed for the rest of the test, so it has to live until the loop ends.
    const Karnwick::Testing::SettingsHooksGuard guard(hooks);
    // The hook runs only when the value reads as false. "maybe" is no boolean, so the setting
    // keeps the true from the case before it and nothing is stopped.
    const struct {
        const char* value;
        int stops;
    } cases[] = {{"false", 1}, {"true", 0}, {"maybe", 0}};
    for (const auto& c : cases) {
        // One counter serves all the cases, so it starts again at 0 for each.
        stops = 0;
        ReadInputSection(Section({{"vibration_enabled", c.value}}));
        EXPECT_EQ(stops, c.stops) << c.value;
    }
}

TEST_F(GameSettingsTest, GameValuesClamp) {
    struct Case {
        const char* size;
        const char* backdrop;
        const char* speed;
        std::int32_t textSize;
        std::int32_t textBackdrop;
        float fastForward;
    };
    // The first two rows go past both ends of each range: text size 75 to 150, backdrop 0 to 100,
    // speed 1 to 99. In the last row nothing is usable, so the defaults stay; "inf" gives the
    // default 6 and is not clamped to 99.
    const Case cases[] = {
        {"50", "-5", "0.5", 75, 0, 1.0f},
        {"400", "101", "500", 150, 100, 99.0f},
        {"120", "60", "2.5", 120, 60, 2.5f},
        {"big", "", "inf", 100, 40, 6.0f},
    };
    for (const Case& c : cases) {
        // Without this reset the last row would keep 120, 60 and 2.5 from the row before it.
        CurrentSettings().game = {};
        ReadGameSection(Section({{"text_size", c.size},
                                 {"text_backdrop", c.backdrop},
                                 {"cutscene_fast_forward_speed", c.speed}}));
        const GameSettings& game = CurrentSettings().game;
        EXPECT_EQ(game.textSize, c.textSize) << c.size;
        EXPECT_EQ(game.textBackdrop, c.textBackdrop) << c.backdrop;
        EXPECT_EQ(game.cutsceneFastForwardSpeed, c.fastForward) << c.speed;
    }
}

TEST_F(GameSettingsTest, GameTextsAndChoicesRoundTrip) {
    ReadGameSection(Section({{"hud_layout", "console"},
                             {"slow_motion_camera_frequency", "many"},
                             {"subtitle_mode", "cutscenes"},
                             {"text_language", "Polski"},
                             {"blood_enabled", "0"},
                             {"show_special_load_map", "1"}}));
    // A copy, because the shared settings are reset further down.
    const GameSettings read = CurrentSettings().game;
    EXPECT_EQ(read.hudLayout, 1);
    EXPECT_EQ(read.slowMotionCameraFrequency, 3);
    EXPECT_EQ(read.textLanguage, "Polski");
    EXPECT_FALSE(BloodEnabled());
    const IniSection written = WriteGameSection();
    // Clears the settings so that the second text can only come from the section just written, not
    // from values still in memory. This also covers keys with no check of their own, such as
    // subtitle_mode.
    CurrentSettings().game = {};
    ReadGameSection(written);
    EXPECT_EQ(Describe(WriteGameSection()), Describe(written));

    // Looks up this one key directly. The word must match in case: "few" gives 1, while "Few" and
    // a missing key give a result that tests false.
    EXPECT_EQ(ReadSlowMotionCameraFrequency(Section({{"slow_motion_camera_frequency", "few"}})), 1);
    EXPECT_FALSE(ReadSlowMotionCameraFrequency(Section({{"slow_motion_camera_frequency", "Few"}})));
    EXPECT_FALSE(ReadSlowMotionCameraFrequency(Section({})));
}

TEST_F(GameSettingsTest, AbsentGameSectionKeepsDefaults) {
    ReadGameSection(IniSection());
    // Writing gives the complete set of keys even when the section that was read had none.
    EXPECT_EQ(WriteGameSection().Size(), 14u);
    EXPECT_EQ(Describe(WriteGameSection()), Describe([] {
                  CurrentSettings().game = {};
                  return WriteGameSection();
              }()));
}

TEST_F(GameSettingsTest, ToggleAccessorsAndTextLanguage) {
    SetTutorialsEnabled(false);
    EXPECT_FALSE(TutorialsEnabled());
    SetTovrinCombatEndCutsceneEnabled(false);
    EXPECT_FALSE(TovrinCombatEndCutsceneEnabled());
    SetBloodEnabled(false);
    EXPECT_FALSE(BloodEnabled());
    std::string language = "German";
    // The setter has to take over the string's content, since the caller's string is expected to
    // be empty afterwards.
    SetTextLanguage(std::move(language));
    EXPECT_EQ(CurrentSettings().game.textLanguage, "German");
    EXPECT_TRUE(language.empty());
}

TEST_F(GameSettingsTest, LanguageIndexByGame) {
    struct Case {
        int game;
        const char* name;
        std::optional<std::int32_t> index;
    };
    // Dutch has an index only when the game index is 1, while German is 4 for all three games.
    // Letter case is ignored, but the whole name must match: a missing letter, a trailing blank or
    // an empty name finds nothing.
    const Case cases[] = {{0, "dutch", {}},    {1, "dutch", 5},  {2, "Dutch", {}},  {0, "GERMAN", 4},
                          {1, "german", 4},    {2, "gErMaN", 4}, {0, "english", 0}, {0, "Englis", {}},
                          {0, "English ", {}}, {0, "", {}}};
    for (const Case& c : cases) {
        // The lookup takes the game from the application state, so this must be set before the
        // call.
        Engine::Core::App().gameIndex = c.game;
        EXPECT_EQ(LanguageIndexByName(c.name), c.index) << c.game << " " << c.name;
    }
}

} // namespace
