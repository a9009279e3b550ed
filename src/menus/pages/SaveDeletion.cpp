/*
 * Asks a Yes/No question about one saved game and deletes the file on Yes. The popup's Yes choice
 * owns copies of the path and the callback, so the caller's own data may change while the question
 * is open. A successful delete rescans the profile's saves and runs the callback; a failed one
 * swaps the question for an error popup.
 */
#include "menus/pages/SaveDeletion.h"

#include "menus/MenuCommands.h"
#include "menus/MenuHooks.h"
#include "profiles/ProfileList.h"
#include "profiles/SaveFiles.h"
#include "text/MenuLocalization.h"
#include "ui/text/FormatLocalized.h"

#include <utility>
#include <vector>

namespace Engine::Menu {
namespace {

std::string SectionText(const char* section) {
    return Text::FormatLocalized(Text::LookupMenuText(section, "Text"));
}

void PostDeleteFailure() {
    std::vector<UI::PopupChoice> choices;
    choices.push_back({Text::LookupMenuText("DeleteFailed_ReadOnly", "OK"), [] { PostClosePopup(); }});
    Command::Post(
        Command::ShowPopup(UI::MakeChoicePopup(SectionText("DeleteFailed_ReadOnly"), std::move(choices))));
}

} // namespace

void PostDeleteConfirmation(std::filesystem::path path, std::function<void()> onDeleted) {
    std::vector<UI::PopupChoice> choices;
    choices.push_back({Text::LookupMenuText("SaveDeleteConfirm", "Yes"),
                       [path = std::move(path), onDeleted = std::move(onDeleted)] {
                           if (!Saves::DeleteSave(path)) {
                               // Posted ahead of the error popup, so the close is meant for the
                               // question and not for the message that follows it.
                               PostClosePopup();
                               PostDeleteFailure();
                               return;
                           }
                           Profiles::RescanActiveSaves();
                           // The question is still open here: on success the callback has to post
                           // the close itself.
                           onDeleted();
                       }});
    choices.push_back({Text::LookupMenuText("SaveDeleteConfirm", "No"), [] { PostClosePopup(); }});
    Command::Post(
        Command::ShowPopup(UI::MakeChoicePopup(SectionText("SaveDeleteConfirm"), std::move(choices))));
}

} // namespace Engine::Menu
