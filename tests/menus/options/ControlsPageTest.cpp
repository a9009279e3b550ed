// The controls page: the sensitivity slider's positions and stored values on both tabs, the rows each
// tab shows, the messages to the scripts' menu controller, vibration and rumble, and the leave flow over
// the two files (each written or blocked), the rewrite after a discard, the defaults and a missing
// profile.
#include "menus/options/ControlsFixture.h"

#include "core/config/IniDocument.h"
#include "input/BindingsFile.h"
#include "input/DeviceState.h"
#include "menus/PageFactory.h"
#include "support/BlockedFile.h"
#include "ui/widgets/BindingList.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/Selector.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace UI = Engine::UI;
namespace In = Engine::Input;
using Karnwick::Testing::BlockedFile;
using Karnwick::Testing::ControlsPageTest;
using Karnwick::Testing::FindButton;
using Words = std::vector<std::string>;
using MessagePairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Drives the controls page through its widgets and compares the live settings and bindings, the
// words posted by popups and page, and the two files on disk. The page keeps a snapshot of
// settings and bindings from its construction, so each test sets the game and starting values
// first. Back compares the present state with that snapshot and either leaves at once or asks. The
// file tests also follow BindingsWritten() and SettingsWritten(), which tell a discard which file
// must be put back. Drain empties the posted words, so every check sees those since the last one.
const char* const ControlsQuestion = "popup ControlsBackConfrim.Text";
const char* const ControlsSaveFailed = "popup Unable to save settings.";
const char* const ControlsRestoreFailed = "popup Unable to restore settings.";

// Moves one step at a time, as a user would, so the positions in between are stored too. A slider
// already at the target takes no step and stores nothing. The target must be a position the slider
// can reach, or the loop does not end.
void SlideTo(UI::Slider& slider, int target) {
    while (slider.Value() != target)
        slider.Step(target > slider.Value() ? 1 : -1);
}

// A reference to the live settings: assigning through it before a page is built decides what that
// page opens with.
Engine::Config::InputSettings& ControlsInput() {
    return Engine::Config::CurrentSettings().input;
}

TEST_F(ControlsPageTest, TheOptionsRootsControlsEntryOpensThePage) {
    UseGame(1);
    // The fixture's builder is set aside for this one BuildPage call, so the page comes from the
    // program's own factory, and it is put back straight afterwards.
    const Engine::Menu::PageBuilder previous = Engine::Menu::SetPageBuilderForTesting(nullptr);
    Engine::Menu::Controller().currentId = 22;
    const std::unique_ptr<UI::Page> page = Engine::Menu::BuildPage();
    Engine::Menu::SetPageBuilderForTesting(previous);
    // The cast gives null both for a page of another type and for no page, so either fails here.
    EXPECT_NE(dynamic_cast<UI::Controls*>(page.get()), nullptr);
}

TEST_F(ControlsPageTest, KeyboardPositionsStoreTheHalfStepAndReadBackTruncated) {
    UseGame(1);
    {
        UI::Controls page;
        UI::Slider& slider = *page.SensitivitySlider();
        // The position is the stored value times 100, cut down, not rounded: the float nearest
        // 0.44 gives 43.99..., hence 43.
        EXPECT_EQ(slider.Value(), 43) << "0.44 lies just below 0.44 as a float";
        EXPECT_EQ(page.SensitivityValue()->Label(), "43%");
        SlideTo(slider, 0);
        EXPECT_EQ(ControlsInput().mouseSensitivity, 0.0f);
        SlideTo(slider, 100);
        EXPECT_EQ(ControlsInput().mouseSensitivity, 1.0f);
        // A position p is stored as (p + 0.5) / 100, here 0.435, while the two ends store exactly
        // 0 and 1. The half step keeps float error from dropping the value to the position below
        // when it is read back: 0.445 gives 44.5, cut to 44.
        SlideTo(slider, 43);
        EXPECT_EQ(ControlsInput().mouseSensitivity, 0.435f);
        page.Back();
        // The slider is back at the 43 it opened with, but 0.435 is not the opening 0.44, so the
        // page counts it as a change and asks.
        EXPECT_EQ(Drain(), Words{ControlsQuestion});
        SlideTo(slider, 44);
        EXPECT_EQ(ControlsInput().mouseSensitivity, 0.445f);
        EXPECT_EQ(page.SensitivityValue()->Label(), "44%");
    }
    UI::Controls reopened;
    EXPECT_EQ(reopened.SensitivitySlider()->Value(), 44);
}

TEST_F(ControlsPageTest, GamepadPositionsMapOntoHalfToTwo) {
    struct Case {
        int position;
        float stored;
        const char* shown;
    };
    UseGame(2);
    UI::Controls page;
    page.SelectTab(UI::Controls::GamepadTab);
    UI::Slider& slider = *page.SensitivitySlider();
    EXPECT_EQ(slider.Value(), 33) << "a stored 1.0 shows (1.0 - 0.5) / 1.5 x 100 rounded";
    EXPECT_EQ(page.SensitivityValue()->Label(), "1.00");
    // Position p stores 0.5 + 1.5 * p / 100, so 50 gives 1.25. Position 33 comes last because the
    // slider opens there and has to leave before it stores anything: 0.995 then replaces the
    // opening 1.0 although the label still reads 1.00.
    for (const Case c : {Case{0, 0.5f, "0.50"}, Case{50, 1.25f, "1.25"}, Case{100, 2.0f, "2.00"},
                         Case{33, 0.995f, "1.00"}}) {
        SCOPED_TRACE(c.position);
        SlideTo(slider, c.position);
        EXPECT_FLOAT_EQ(ControlsInput().gamepadSensitivity, c.stored);
        EXPECT_EQ(page.SensitivityValue()->Label(), c.shown);
    }
    // Both tabs share one slider, so a change on the gamepad tab must reach the gamepad field
    // alone.
    EXPECT_EQ(ControlsInput().mouseSensitivity, 0.44f) << "the keyboard's value is left alone";
}

TEST_F(ControlsPageTest, TheGamepadTabShowsTheIconAndVibrationRowsAndItsOwnLabel) {
    for (const int game : {0, 1}) {
        SCOPED_TRACE(game);
        UseGame(game);
        UI::Controls page;
        EXPECT_FALSE(page.IconsRow()->IsVisible());
        EXPECT_FALSE(page.VibrationRow()->IsVisible());
        EXPECT_EQ(FindButton(page.Widgets(), "P_ControlsMenu.Keyboard")->selected, 1);
        // The flag is cleared first so that choosing the current tab can be seen to do nothing;
        // the switch further down must then set it.
        page.List()->dirty = false;
        page.SelectTab(UI::Controls::KeyboardTab);
        EXPECT_FALSE(page.List()->dirty) << "the tab already shown: nothing";
        FindButton(page.Widgets(), "P_ControlsMenu.Gamepad")->Activate(false);
        EXPECT_EQ(page.DeviceTab(), UI::Controls::GamepadTab);
        EXPECT_TRUE(page.IconsRow()->IsVisible());
        EXPECT_TRUE(page.VibrationRow()->IsVisible());
        EXPECT_EQ(page.List()->deviceClass, 1u);
        EXPECT_TRUE(page.List()->dirty);
        EXPECT_EQ(FindButton(page.Widgets(), "P_ControlsMenu.Gamepad")->selected, 1);
        EXPECT_EQ(FindButton(page.Widgets(), "P_ControlsMenu.Keyboard")->selected, 0);
        std::vector<std::string> texts;
        // The labels of the text widgets are gathered and searched, so the check does not depend
        // on where the title and the sensitivity label stand on the page.
        for (UI::Text* text : Karnwick::Testing::Widgets<UI::Text>(page.Widgets()))
            texts.push_back(text->Label());
        EXPECT_NE(std::find(texts.begin(), texts.end(), "P_ControlsMenu.TitleGamepad"), texts.end());
        // The first game shows a fixed English label here, the second one looks up a menu text.
        const char* label = game == 0 ? "Gamepad sensitivity" : "P_ControlsMenu.GamepadSpeed";
        EXPECT_NE(std::find(texts.begin(), texts.end(), label), texts.end());
    }
}

TEST_F(ControlsPageTest, AxisSelectorsSendBothMessagesAndVibrationStopsTheRumble) {
    UseGame(1);
    // Set before the page is built, because the selectors take their index from the settings at
    // construction.
    ControlsInput().navigationHorizontalAxis = 1;
    UI::Controls page;
    EXPECT_EQ(page.AxisSelector(2)->Index(), 1u);
    page.AxisSelector(0)->Select(1);
    EXPECT_EQ(ControlsInput().freeLookHorizontalAxis, 1);
    // A change of either free look axis sends both flags again. Selector 0 shows up in the
    // argument of 2001, selector 1 in that of 2000.
    EXPECT_EQ(Messages(), (MessagePairs{{2000, 0}, {2001, 1}})) << "the unchanged flags, 2000 first";
    page.AxisSelector(1)->Select(1);
    EXPECT_EQ(Messages(), (MessagePairs{{2000, 1}, {2001, 1}}));

    // The button cannot be found while its row is hidden, so the lookup doubles as a test of
    // visibility.
    EXPECT_EQ(FindButton(page.Widgets(), "Switch"), nullptr) << "a row of the gamepad tab";
    page.SelectTab(UI::Controls::GamepadTab);
    ASSERT_NE(FindButton(page.Widgets(), "Switch"), nullptr);
    FindButton(page.Widgets(), "Switch")->Activate(false);
    EXPECT_EQ(ControlsInput().controllerIconsType, 2);
    EXPECT_EQ(FindButton(page.Widgets(), "Xbox")->selected, 0);
    EXPECT_EQ(FindButton(page.Widgets(), "Switch")->selected, 1);

    In::DeviceState& devices = In::GlobalDeviceState();
    // A rumble at full strength is faked in the global device state, so that turning vibration off
    // has something to stop.
    devices.rumble[0] = {2, 65535};
    FindButton(page.Widgets(), "P_GameOptions.TutorialsOff")->Activate(false);
    EXPECT_FALSE(ControlsInput().vibrationEnabled);
    EXPECT_EQ(devices.rumble[0].strength, 0) << "the running rumble stopped";
    EXPECT_EQ(Messages(), (MessagePairs{{3002, 0}}));
    FindButton(page.Widgets(), "P_GameOptions.TutorialsOn")->Activate(false);
    EXPECT_TRUE(ControlsInput().vibrationEnabled);
    EXPECT_EQ(devices.rumble[0].strength, 0) << "none started";
    EXPECT_EQ(devices.rumble[1].strength, 0);
    // Turning vibration on sends the same pair as turning it off: the argument is 0 both times and
    // does not carry the new state.
    EXPECT_EQ(Messages(), (MessagePairs{{3002, 0}}));
    // The device state is global and would carry over into later tests.
    devices.rumble = {};
}

TEST_F(ControlsPageTest, BackLeavesAtOnceWhenTheEndValuesAreTheOpeningOnes) {
    UseGame(0);
    {
        UI::Controls page;
        page.Back();
        EXPECT_EQ(Drain(), Words{"back"});
    }
    // 0.445 is the value position 44 stores, so the slider can return to it exactly. From the
    // default 0.44 no position would lead back, and Back would ask.
    ControlsInput().mouseSensitivity = 0.445f;
    // Emplacing ends the fixture's empty bindings scope and starts one with this map, before the
    // page takes its snapshot.
    bindings.emplace(In::BindingMap{{0, {In::KeyboardBinding{4}}}});
    UI::Controls page;
    SlideTo(*page.SensitivitySlider(), 60);
    page.AxisSelector(3)->Select(1);
    page.OnBindingCaptured(0, 0, In::KeyboardBinding{9});
    page.SelectTab(UI::Controls::GamepadTab);
    FindButton(page.Widgets(), "P_GameOptions.TutorialsOff")->Activate(false);
    FindButton(page.Widgets(), "P_GameOptions.TutorialsOn")->Activate(false);
    page.SelectTab(UI::Controls::KeyboardTab);
    // From here each edit is undone by hand. The page must compare end values with the snapshot; a
    // flag set by the first edit would make Back ask.
    SlideTo(*page.SensitivitySlider(), 44);
    page.AxisSelector(3)->Select(0);
    page.OnBindingCaptured(0, 0, In::KeyboardBinding{4});
    // Throws away whatever the edits posted, so the next check sees the words of Back alone.
    Drain();
    page.Back();
    EXPECT_EQ(Drain(), Words{"back"});
    EXPECT_FALSE(SettingsWritten());
}

class ControlsFilesTest : public ControlsPageTest {
protected:
    // Gives nothing when the setting is not on file, which lets a case expect that settings.ini
    // was not written.
    std::optional<float> SavedMouse() {
        const std::optional<std::string> value = Saved("input", "mouse_sensitivity");
        return value ? std::optional<float>(std::stof(*value)) : std::nullopt;
    }
    // Action 0's list in the profile's "bindings.ini"; none while absent.
    std::optional<In::BindingList> SavedAction0() {
        // Keeps two results apart: nothing when there is no regular file or it cannot be parsed,
        // and an empty list when the file is readable but has no entry for action 0.
        if (!std::filesystem::is_regular_file(BindingsFile()))
            return std::nullopt;
        const std::optional<In::BindingMap> map = In::ParseBindings(BindingsFile());
        if (!map)
            return std::nullopt;
        const auto found = map->find(0);
        return found == map->end() ? In::BindingList{} : found->second;
    }
};

// Key 4 before the edit and key 9 after it, so the list found on disk tells whether the snapshot
// or the edits were written last.
const In::BindingList OpeningKeys{In::KeyboardBinding{4}};
const In::BindingList EditedKeys{In::KeyboardBinding{9}};

TEST_F(ControlsFilesTest, KeepingTheEditsWritesBothFilesAndADiscardRewritesWhatOneFailedSaveWrote) {
    // Which files are blocked during the save, then the words and flags expected after Yes, those
    // after Discard, and what each file holds in the end, with no value for a file that must not
    // exist.
    struct Case {
        const char* name;
        bool blockBindings;
        bool blockSettings;
        Words afterYes;
        bool bindingsWritten, settingsWritten;
        Words afterDiscard; // empty: no failure, nothing to discard
        std::optional<In::BindingList> bindingsFile;
        std::optional<float> settingsFile;
    };
    // Both files are tried even when one of them fails. The flag of the one that succeeded stays
    // set, and Discard puts the snapshot back into that file only: key 4 or 0.44. When both
    // succeed the flags are clear again and the edits remain, with 0.605 = (60 + 0.5) / 100.
    const std::vector<Case> cases{
        {"both written", false, false, {"close", "back"}, false, false, {}, EditedKeys, 0.605f},
        {"bindings blocked: settings rewritten from the snapshot",
         true, false, {"close", ControlsSaveFailed}, false, true, {"close", "back"}, std::nullopt, 0.44f},
        {"settings blocked: bindings rewritten from the snapshot",
         false, true, {"close", ControlsSaveFailed}, true, false, {"close", "back"}, OpeningKeys, std::nullopt},
        {"both blocked: nothing to rewrite", true, true, {"close", ControlsSaveFailed}, false, false, {"close", "back"},
         std::nullopt, std::nullopt},
    };
    UseGame(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files left by the case before would pass for written ones, and two of the columns expect
        // no file.
        std::filesystem::remove(folder / "settings.ini");
        std::filesystem::remove(BindingsFile());
        bindings.emplace(In::BindingMap{{0, OpeningKeys}});
        // Resets the input settings to their defaults, mouse sensitivity 0.44, since the previous
        // case may have left 0.605 in them. It must come before the page takes its snapshot.
        ControlsInput() = {};
        UI::Controls page;
        page.OnBindingCaptured(0, 0, In::KeyboardBinding{9});
        SlideTo(*page.SensitivitySlider(), 60);
        {
            // The blocks last through Discard and end before the files are read. A discard that
            // also tried the blocked file would fail and post a second popup, not "back".
            std::optional<BlockedFile> blockedBindings, blockedSettings;
            if (c.blockBindings)
                blockedBindings.emplace(BindingsFile());
            if (c.blockSettings)
                blockedSettings.emplace(folder / "settings.ini");
            page.Back();
            EXPECT_EQ(Drain(), Words{ControlsQuestion});
            Press("ControlsBackConfrim.Yes");
            EXPECT_EQ(Drain(), c.afterYes);
            EXPECT_EQ(page.BindingsWritten(), c.bindingsWritten);
            EXPECT_EQ(page.SettingsWritten(), c.settingsWritten);
            EXPECT_EQ(In::BindingsForAction(0), EditedKeys) << "a failed write keeps the live edits";
            EXPECT_FLOAT_EQ(ControlsInput().mouseSensitivity, 0.605f);
            // The live values return to the snapshot, and the flags clear because no file holds
            // the edits any longer.
            if (!c.afterDiscard.empty()) {
                Press("Discard");
                EXPECT_EQ(Drain(), c.afterDiscard);
                EXPECT_EQ(In::BindingsForAction(0), OpeningKeys);
                EXPECT_FLOAT_EQ(ControlsInput().mouseSensitivity, 0.44f);
                EXPECT_FALSE(page.BindingsWritten());
                EXPECT_FALSE(page.SettingsWritten());
            }
        }
        EXPECT_EQ(SavedAction0(), c.bindingsFile);
        EXPECT_EQ(SavedMouse(), c.settingsFile);
    }
}

TEST_F(ControlsFilesTest, AfterACancelledFailureBackAsksAndNoRewritesTheWrittenFile) {
    UseGame(0);
    bindings.emplace(In::BindingMap{{0, OpeningKeys}});
    UI::Controls page;
    page.OnBindingCaptured(0, 0, In::KeyboardBinding{9});
    {
        // No setting was changed, yet the blocked settings.ini makes the save fail: settings are
        // written along with the bindings regardless. The bindings file has been written with key
        // 9 by then.
        BlockedFile blockedSettings(folder / "settings.ini");
        page.Back();
        Drain();
        Press("ControlsBackConfrim.Yes");
        EXPECT_EQ(Drain(), (Words{"close", ControlsSaveFailed}));
        Press("ControlsBackConfrim.Cancel");
        EXPECT_EQ(Drain(), Words{"close"});
    }
    EXPECT_EQ(In::BindingsForAction(0), EditedKeys) << "Cancel keeps the edits";
    // The live map now equals the snapshot while the file still has key 9, so BindingsChanged()
    // alone is not enough to decide whether Back may leave.
    page.OnBindingCaptured(0, 0, In::KeyboardBinding{4});
    EXPECT_FALSE(page.BindingsChanged());
    page.Back();
    EXPECT_EQ(Drain(), Words{ControlsQuestion}) << "the file written still differs from the snapshot";
    // No does more than leave: it rewrites the bindings file from the snapshot first, which also
    // clears the written flag.
    Press("ControlsBackConfrim.No");
    EXPECT_EQ(Drain(), (Words{"close", "back"}));
    EXPECT_EQ(SavedAction0(), OpeningKeys);
    EXPECT_FALSE(page.BindingsWritten());
    EXPECT_FALSE(SettingsWritten());
}

TEST_F(ControlsFilesTest, AFailedRewriteAsksWithRetryAndCancelOnly) {
    UseGame(2);
    bindings.emplace(In::BindingMap{{0, OpeningKeys}});
    UI::Controls page;
    page.OnBindingCaptured(0, 0, In::KeyboardBinding{9});
    {
        BlockedFile blockedSettings(folder / "settings.ini");
        // Save is called without the question before it, so the failure popup is the first word
        // and no "close" precedes it.
        page.Save(true);
        EXPECT_EQ(Drain(), Words{ControlsSaveFailed});
        EXPECT_TRUE(page.BindingsWritten());
        EXPECT_EQ(SavedAction0(), EditedKeys);
        // Blocked only now, after the edits have reached the file, so that the save succeeds for
        // the bindings and the rewrite fails.
        BlockedFile blockedBindings(BindingsFile());
        Press("Discard");
        EXPECT_EQ(Drain(), (Words{"close", ControlsRestoreFailed}));
        // A failed rewrite offers no second Discard, because the file on disk still holds the
        // edits; the written flag stays set for the same reason.
        EXPECT_EQ(FindButton(popup->OwnChildren(), "Discard"), nullptr);
        EXPECT_TRUE(page.BindingsWritten());
        Press("P_GameOver.Retry");
        EXPECT_EQ(Drain(), (Words{"close", ControlsRestoreFailed}));
        // Only the bindings file is freed. settings.ini stays blocked, so the retry can succeed
        // only if it leaves that file alone.
        blockedBindings.Unblock();
        Press("P_GameOver.Retry");
        EXPECT_EQ(Drain(), (Words{"close", "back"}));
    }
    EXPECT_EQ(SavedAction0(), OpeningKeys);
    EXPECT_FALSE(SettingsWritten()) << "settings.ini held no change and is not rewritten";
}

TEST_F(ControlsFilesTest, DefaultsWithABlockedBindingsFileKeepSettingsAndDiscardRewritesThemOnly) {
    UseGame(1);
    bindings.emplace(In::BindingMap{{0, OpeningKeys}});
    // Values other than the defaults, set before the page is built, so that snapshot and defaults
    // can be told apart: 0.8 against 0.44 and false against true.
    ControlsInput().mouseSensitivity = 0.8f;
    ControlsInput().vibrationEnabled = false;
    UI::Controls page;
    {
        BlockedFile blocked(BindingsFile());
        page.ConfirmDefaults();
        EXPECT_EQ(Drain(), Words{"popup GameSettingsDefaultConfirm.Text"});
        Press("GameSettingsDefaultConfirm.Yes");
        EXPECT_EQ(Drain(), (Words{"close", ControlsSaveFailed}));
        // The defaults are sent to the menu controller even though the save failed, with both axis
        // flags at 0.
        EXPECT_EQ(Messages(), (MessagePairs{{2000, 0}, {2001, 0}, {3002, 0}}));
        // value_or(0.0f) turns an absent setting into a failed comparison instead of an exception.
        EXPECT_FLOAT_EQ(SavedMouse().value_or(0.0f), 0.44f);
        EXPECT_EQ(Saved("input", "vibration_enabled"), "true");
        EXPECT_TRUE(page.SettingsWritten());
        EXPECT_FALSE(page.BindingsWritten());
        // The defaults are live in memory although their file could not be written.
        EXPECT_EQ(In::CurrentBindings(), In::DefaultBindings());
        // The bindings file is still blocked here. Discard succeeds because it rewrites
        // settings.ini alone, the one file that was written.
        Press("Discard");
        EXPECT_EQ(Drain(), Words{"close"}) << "the page stays";
    }
    EXPECT_EQ(In::BindingsForAction(0), OpeningKeys);
    EXPECT_FLOAT_EQ(SavedMouse().value_or(0.0f), 0.8f);
    EXPECT_EQ(Saved("input", "vibration_enabled"), "false");
    EXPECT_FALSE(std::filesystem::exists(BindingsFile())) << "bindings.ini was never written";
    // Live values and settings.ini both match the snapshot again, so Back has nothing to ask
    // about.
    page.Back();
    EXPECT_EQ(Drain(), Words{"back"});
}

TEST_F(ControlsFilesTest, WithoutAProfileOnlyBindingChangesFail) {
    UseGame(0);
    // Done before the page is built. settings.ini lies outside the profile's folder, so saving the
    // slider needs no profile.
    Engine::Profiles::DeactivateProfile();
    UI::Controls page;
    SlideTo(*page.SensitivitySlider(), 60);
    page.Back();
    Drain();
    Press("ControlsBackConfrim.Yes");
    EXPECT_EQ(Drain(), (Words{"close", "back"})) << "unchanged bindings count as written";
    EXPECT_FLOAT_EQ(SavedMouse().value_or(0.0f), 0.605f);

    // With a changed binding there is now something to write and no profile to write it to, so the
    // save fails and the written flag stays clear.
    page.OnBindingCaptured(0, 0, In::KeyboardBinding{9});
    page.Save(false);
    EXPECT_EQ(Drain(), Words{ControlsSaveFailed});
    EXPECT_FALSE(page.BindingsWritten());
}

} // namespace
