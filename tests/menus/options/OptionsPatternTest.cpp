// The options pages' shared flow over the real settings file: leaving with and without changes, the
// question's answers, a failing write with Retry, Discard and Cancel, and the defaults question. The
// Sounds page carries the flow; a folder in place of "settings.ini" makes the write fail.
#include "menus/PageFixture.h"

#include "core/config/GameSettings.h"
#include "menus/options/SoundsPage.h"
#include "support/BlockedFile.h"
#include "ui/widgets/Slider.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using Karnwick::Testing::BlockedFile;
using Karnwick::Testing::MenuPageTest;
using Karnwick::Testing::Widgets;

using OptionsPatternTest = MenuPageTest;
using Words = std::vector<std::string>;

// One user action and the exact commands expected from it. An empty list means that the action
// must post nothing.
struct Step {
    std::string action; // "music <p>", "back", "defaults", "press <label>", "block", "unblock"
    Words posted;       // the commands it posts
};

// A run of steps on a freshly opened Sounds page, with the state expected once the page is gone.
// The volume in force and the one in the file are separate, because a change can apply without
// being saved.
struct PatternCase {
    const char* name;
    float musicAtOpening;
    std::vector<Step> steps;
    float music;                     // the volume in force at the end
    std::optional<std::string> file; // "music_volume" of the file written, none when nothing was written
};

// Posted commands as Drain returns them; a popup is recognised by its text.
const char* const Question = "popup SoundApplyConfirm.Text";
const char* const Failure = "popup Unable to save settings.";
const char* const Defaults = "popup SoundDefaultConfirm.Text";

// Plays each case from clean settings and checks the posted commands after every step, so a wrong
// answer is reported at the step that gave it rather than at the end.
TEST_F(OptionsPatternTest, LeavingSavingAndDefaultsFollowTheAnswersAndTheWrite) {
    // "music 50" is stored as (50 + 0.5) / 100 = 0.505, while position 100 is held at 1.0, so
    // going to 50 and back to 100 restores the opening value exactly and no question is asked. The
    // cases that open at 0.25 expect 0.25 again after Discard: the value itself comes back, since
    // position 25 would store 0.255.
    const std::vector<PatternCase> cases{
        {"back unchanged leaves without a write", 1.0f, {{"back", {"back"}}}, 1.0f, std::nullopt},
        {"a change taken back leaves at once",
         1.0f,
         {{"music 50", {}}, {"music 100", {}}, {"back", {"back"}}},
         1.0f,
         std::nullopt},
        {"yes saves and leaves",
         1.0f,
         {{"music 50", {}}, {"back", {Question}}, {"press SoundApplyConfirm.Yes", {"close", "back"}}},
         0.505f,
         "0.505"},
        {"no restores and leaves",
         1.0f,
         {{"music 50", {}}, {"back", {Question}}, {"press SoundApplyConfirm.No", {"close", "back"}}},
         1.0f,
         std::nullopt},
        {"cancel of the question stays",
         1.0f,
         {{"music 50", {}}, {"back", {Question}}, {"press SoundApplyConfirm.Cancel", {"close"}}},
         0.505f,
         std::nullopt},
        {"a blocked yes shows the failure; retry after unblocking leaves",
         1.0f,
         {{"music 50", {}},
          {"block", {}},
          {"back", {Question}},
          {"press SoundApplyConfirm.Yes", {"close", Failure}},
          {"unblock", {}},
          {"press P_GameOver.Retry", {"close", "back"}}},
         0.505f,
         "0.505"},
        {"a blocked retry asks again",
         1.0f,
         {{"music 50", {}},
          {"block", {}},
          {"back", {Question}},
          {"press SoundApplyConfirm.Yes", {"close", Failure}},
          {"press P_GameOver.Retry", {"close", Failure}}},
         0.505f,
         std::nullopt},
        {"cancel of the failure stays with the change",
         1.0f,
         {{"music 50", {}},
          {"block", {}},
          {"back", {Question}},
          {"press SoundApplyConfirm.Yes", {"close", Failure}},
          {"press SoundApplyConfirm.Cancel", {"close"}},
          {"back", {Question}}},
         0.505f,
         std::nullopt},
        {"discard after a failed yes restores and leaves",
         1.0f,
         {{"music 50", {}},
          {"block", {}},
          {"back", {Question}},
          {"press SoundApplyConfirm.Yes", {"close", Failure}},
          {"press Discard", {"close", "back"}}},
         1.0f,
         std::nullopt},
        {"discard after failed defaults restores and stays",
         0.25f,
         {{"block", {}},
          {"defaults", {Defaults}},
          {"press SoundDefaultConfirm.Yes", {"close", Failure}},
          {"press Discard", {"close"}}},
         0.25f,
         std::nullopt},
        {"defaults then no changes nothing",
         0.25f,
         {{"defaults", {Defaults}}, {"press SoundDefaultConfirm.No", {"close"}}, {"back", {"back"}}},
         0.25f,
         std::nullopt},
        {"defaults are saved, so back leaves",
         0.25f,
         {{"defaults", {Defaults}}, {"press SoundDefaultConfirm.Yes", {"close"}}, {"back", {"back"}}},
         1.0f,
         "1"},
    };
    UseGame(1);
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings are global, so the previous case's values must go before this case sets its
        // own. The volume is set before the page is built, because the page takes its opening
        // state from it.
        Engine::Config::CurrentSettings().sound = {};
        Engine::Config::SetMusicVolume(c.musicAtOpening);
        // A file left by an earlier case would make "nothing was written" fail. Removing a file
        // that does not exist is no error.
        std::filesystem::remove(folder / "settings.ini");
        // Declared outside the page's scope, so a block set by a step lasts until the page has
        // been destroyed.
        std::optional<BlockedFile> blocked;
        {
            Engine::UI::Sounds page;
            // The music slider is the first of the page's sliders; at(0) throws if there is none.
            Engine::UI::Slider* music = Widgets<Engine::UI::Slider>(page.Widgets()).at(0);
            for (const Step& step : c.steps) {
                SCOPED_TRACE(step.action);
                if (step.action.starts_with("music ")) {
                    // "music " and "press " are both six characters long, so substr(6) leaves the
                    // argument: "music 50" gives 50.
                    const int target = std::stoi(step.action.substr(6));
                    // Moves in single steps as a user would, each one storing a volume. The loop
                    // ends on an exact match, so a target must lie within the slider's range.
                    while (music->Value() != target)
                        music->Step(target > music->Value() ? 1 : -1);
                } else if (step.action == "back") {
                    page.Back();
                } else if (step.action == "defaults") {
                    page.ConfirmDefaults();
                } else if (step.action.starts_with("press ")) {
                    Press(step.action.substr(6));
                } else if (step.action == "block") {
                    // Needs the path to be free, which the removal above provides unless an
                    // earlier step has saved.
                    blocked.emplace(folder / "settings.ini");
                } else if (step.action == "unblock") {
                    // Dereferences the optional, so "unblock" must come after "block" in a case.
                    blocked->Unblock();
                }
                // Drained after every step, so commands left from one step cannot be counted for
                // the next.
                EXPECT_EQ(Drain(), step.posted);
            }
            // Any popup still open, as in the case that ends on a repeated question, is dropped
            // while the page still exists.
            popup.reset();
        }
        // The block is given up before the file is looked at and before the next case removes it.
        blocked.reset();
        EXPECT_FLOAT_EQ(Engine::Config::MusicVolume(), c.music);
        const std::optional<std::string> saved = Saved("sound", "music_volume");
        // Presence is compared first, then the values as numbers, so "1" and "1.0" would count as
        // equal.
        EXPECT_EQ(saved.has_value(), c.file.has_value());
        if (saved && c.file)
            EXPECT_FLOAT_EQ(std::stof(*saved), std::stof(*c.file));
    }
}

} // namespace
