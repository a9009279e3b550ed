/*
 * Runs the questions and the saving that options pages have in common, and leaves the settings
 * themselves to the derived page through CaptureSnapshot, ApplySnapshot, Changed and
 * ApplyDefaults. Back and ConfirmDefaults post a choice popup whose answers lead through Keep to
 * Save, or back to the snapshot. The popup callbacks hold a plain pointer to the page, so the page
 * must outlive its popups.
 */
#include "menus/options/OptionsPattern.h"

#include "core/config/Settings.h"
#include "menus/MenuCommands.h"
#include "menus/MenuHooks.h"
#include "text/EngineText.h"
#include "text/MenuLocalization.h"
#include "ui/text/FormatLocalized.h"

#include <string>
#include <utility>
#include <vector>

namespace Engine::UI {
namespace {

void PostClosePopup() {
    Menu::PostClosePopup();
}

} // namespace

void PostShowPopup(std::unique_ptr<Popup> popup) {
    Menu::Command::Post(Menu::Command::ShowPopup(std::move(popup)));
}

std::unique_ptr<Popup> MakeSettingsFailurePopup(SettingsFailure kind, const char* cancelSection,
                                                std::function<void()> retry, std::function<void()> discard) {
    const bool save = kind == SettingsFailure::Save;
    std::vector<PopupChoice> choices;
    choices.push_back({Engine::Text::LookupMenuText("P_GameOver", "Retry"), std::move(retry)});
    // The restore form has no Discard choice, so a discard callback passed with it is dropped.
    if (save)
        choices.push_back({Engine::Text::LookupEngineText("Common.Discard"), std::move(discard)});
    choices.push_back({Engine::Text::LookupMenuText(cancelSection, "Cancel"), [] { PostClosePopup(); }});
    const char* message = save ? "SettingsSaveFailed.Text" : "SettingsRestoreFailed.Text";
    return MakeChoicePopup(Engine::Text::FormatLocalized(Engine::Text::LookupEngineText(message)),
                           std::move(choices));
}

// The struct is copied, but its strings are still the caller's pointers: they must live as long as
// the page, as literals do.
OptionsPage::OptionsPage(const OptionsSections& sections) : sections_(sections) {}

void OptionsPage::Back() {
    if (!Changed()) {
        Menu::PostBackAction();
        return;
    }
    const char* section = sections_.back;
    std::vector<PopupChoice> choices;
    choices.push_back({Engine::Text::LookupMenuText(section, "Yes"), [this] {
                           // The close is posted before Keep runs, so a popup that Keep raises is
                           // posted after it and is not the one being closed.
                           PostClosePopup();
                           Keep(true);
                       }});
    choices.push_back({Engine::Text::LookupMenuText(section, "No"), [this] {
                           ApplySnapshot();
                           PostClosePopup();
                           Menu::PostBackAction();
                       }});
    choices.push_back({Engine::Text::LookupMenuText(section, "Cancel"), [] { PostClosePopup(); }});
    PostShowPopup(MakeChoicePopup(
        Engine::Text::FormatLocalized(Engine::Text::LookupMenuText(section, "Text")), std::move(choices)));
}

// False means not saved yet: a later Retry calls this again from the popup, and its result reaches
// no caller. Cancel keeps the old snapshot, so edits still in force go on counting as changes.
bool OptionsPage::Save(bool closeAfter) {
    if (Config::SaveSettings()) {
        CaptureSnapshot();
        if (closeAfter)
            Menu::PostBackAction();
        return true;
    }
    PostShowPopup(MakeSettingsFailurePopup(
        SettingsFailure::Save, sections_.back,
        [this, closeAfter] {
            PostClosePopup();
            Save(closeAfter);
        },
        [this, closeAfter] {
            ApplySnapshot();
            PostClosePopup();
            if (closeAfter)
                Menu::PostBackAction();
        }));
    return false;
}

void OptionsPage::ConfirmDefaults() {
    const char* section = sections_.defaults;
    std::vector<PopupChoice> choices;
    choices.push_back({Engine::Text::LookupMenuText(section, "Yes"), [this] { ResetToDefaults(); }});
    choices.push_back({Engine::Text::LookupMenuText(section, "No"), [] { PostClosePopup(); }});
    PostShowPopup(MakeChoicePopup(
        Engine::Text::FormatLocalized(Engine::Text::LookupMenuText(section, "Text")), std::move(choices)));
}

// ApplyDefaults may merely fill a pending record, as the video page's does; Keep then puts it in
// force.
void OptionsPage::ResetToDefaults() {
    ApplyDefaults();
    PostClosePopup();
    Keep(false);
}

void OptionsPage::Keep(bool closeAfter) {
    Save(closeAfter);
}

} // namespace Engine::UI
