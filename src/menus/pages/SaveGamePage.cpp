/*
 * Builds the save page and turns its input into posted menu commands. Rows come from the sorted
 * save entries with an empty slot put in front, so row i stands for entry i - 1, and saving and
 * deleting both rely on that offset. Whether a profile is active is read once at construction and
 * gates both actions. After a delete, entries and rows are rebuilt together to keep the offset
 * valid. The popup for a script's save question is built here too and answers through the script's
 * token.
 */
#include "menus/pages/SaveGamePage.h"

#include "core/AppState.h"
#include "input/ActionQueries.h"
#include "input/Actions.h"
#include "menus/MenuCommands.h"
#include "menus/MenuHooks.h"
#include "menus/MenuSounds.h"
#include "menus/Menus.h"
#include "menus/pages/SaveDeletion.h"
#include "menus/pages/SaveEntries.h"
#include "menus/pages/SaveListLayout.h"
#include "profiles/ProfileList.h"
#include "profiles/SaveSlots.h"
#include "text/MenuLocalization.h"
#include "ui/text/FormatLocalized.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/MenuFrame.h"
#include "ui/widgets/Popup.h"
#include "ui/widgets/SavedGameList.h"
#include "ui/widgets/Text.h"

#include <utility>

namespace Engine::UI {
namespace {

constexpr const char* SaveSection = "P_SaveGame";
constexpr std::uint32_t BackSound = 0xF00E0005;

void PostLeaveSaveMenu() {
    Menu::Command::Post(Menu::Command::Action(Menu::MenuAction::LeaveSaveMenu));
}

using Menu::PostClosePopup;

} // namespace

SaveGame::SaveGame(Resource::GameResourceLoader* loader) : loader_(loader) {
    canSave_ = Profiles::IsProfileActive();
    // Earlier slot results are dropped before this page can post a save; without a profile no save
    // can start here, so they are left alone.
    if (canSave_)
        Saves::SlotResults = {};
    Menu::ReloadSaveEntries(entries_);
    const int game = Core::CurrentGame();
    MenuFrame* frame = AddMenuFrame(Widgets(), 0);
    frame->SetTitle(Engine::Text::LookupMenuText(SaveSection, "Title"));
    frame->header->spacing = 0.0125f;
    Text* location = AddText(frame->header->OwnChildren(), Menu::CurrentLocationText(loader_));
    // The style is edited as a copy, so the changes take effect only through SetStyle.
    TextStyle style = location->Style();
    style.size = 0.0291667f;
    style.colour = 0xFFC0C0C0u;
    style.shadow = game == 2 ? 1 : 0;
    location->SetStyle(style);
    const Menu::SaveListLayout layout = Menu::BuildSaveListLayout(*frame);
    // Activating a row and pressing Save run the same code, so the overwrite question cannot be
    // bypassed from the list.
    list_ = Menu::AddSavedGameList(layout.list->OwnChildren(), BuildRows(), [this] { SaveSelected(); });
    // With a gamepad the list takes the focus; otherwise the Save button asks for it below.
    const bool gamepad = Input::ActiveDevice() == Input::GamepadDevice;
    if (gamepad)
        list_->RequestFocus();
    saveButton_ = Menu::AddSaveListButton(layout, Engine::Text::LookupMenuText(SaveSection, "Save"),
                                          [this] { SaveSelected(); });
    deleteButton_ = Menu::AddSaveListButton(layout, Engine::Text::LookupMenuText(SaveSection, "Delete"),
                                            [this] { ConfirmDelete(); });
    Menu::SetButtonEnabled(*saveButton_, canSave_);
    if (!gamepad)
        saveButton_->focusRequest = 1;
    // Starts disabled because the state depends on the selection, which Layout evaluates on each
    // pass.
    Menu::SetButtonEnabled(*deleteButton_, false);
    Menu::AddSaveListBack(*frame, Engine::Text::LookupMenuText(SaveSection, "Back"),
                          [] { PostLeaveSaveMenu(); });
}

SaveGame::~SaveGame() = default;

std::vector<SavedGameEntry> SaveGame::BuildRows() const {
    std::vector<SavedGameEntry> rows;
    rows.reserve(entries_.size() + 1);
    // The empty slot must stay at index 0: SelectedEntry and SaveSelected both treat that row as a
    // new save.
    SavedGameEntry& empty = rows.emplace_back();
    empty.date = "--/--/---- --:--";
    empty.description = Engine::Text::LookupMenuText(SaveSection, "EmptySlot");
    if (Core::CurrentGame() == 1)
        empty.description += "\n-------------";
    std::vector<SavedGameEntry> saved = Menu::BuildSavedGameRows(loader_, entries_);
    for (SavedGameEntry& row : saved)
        rows.push_back(std::move(row));
    return rows;
}

// With three saves there are rows 0 to 3, and row 3 maps to entries_[2]. The index is checked
// against both the rows and the entries, so a selection past either end gives null. The pointer
// goes into entries_ and is invalid after the next reload.
const Saves::SaveEntry* SaveGame::SelectedEntry() const {
    const std::uint64_t i = list_->Selected();
    if (i == 0 || i >= list_->Entries().size() || i > entries_.size())
        return nullptr;
    return &entries_[i - 1];
}

// The button is updated before the base class lays out the page, so the pass already sees the
// right state.
void SaveGame::Layout(const PointerState& state) {
    Menu::SetButtonEnabled(*deleteButton_, canSave_ && SelectedEntry() != nullptr);
    Page::Layout(state);
}

void SaveGame::Back() {
    // The menu sound plays only while the session is ready.
    if (Core::CurrentGame() != 2)
        Menu::PlayMenuSound(BackSound, 2, Menu::IsInGameMenuContext());
    PostLeaveSaveMenu();
}

void SaveGame::SaveSelected() {
    const std::uint64_t i = list_->Selected();
    if (!canSave_ || i >= list_->Entries().size())
        return;
    // An ordinal of -1 asks for a new save instead of naming an existing one, so there is nothing
    // to confirm.
    if (i == 0) {
        Menu::Command::Post(Menu::Command::SaveGameToSlot(-1));
        return;
    }
    const Saves::SaveEntry* entry = SelectedEntry();
    if (!entry)
        return;
    std::vector<PopupChoice> choices;
    // The ordinal is captured by value, not the entry pointer, because the choice runs later, when
    // entries_ may have been rebuilt.
    choices.push_back(
        {Engine::Text::LookupMenuText("SaveOverwriteConfirm", "Yes"), [ordinal = entry->ordinal] {
             PostClosePopup();
             Menu::Command::Post(Menu::Command::SaveGameToSlot(ordinal));
         }});
    choices.push_back({Engine::Text::LookupMenuText("SaveOverwriteConfirm", "No"), [] { PostClosePopup(); }});
    Menu::Command::Post(Menu::Command::ShowPopup(MakeChoicePopup(
        Engine::Text::FormatLocalized(Engine::Text::LookupMenuText("SaveOverwriteConfirm", "Text")),
        std::move(choices))));
}

// Does nothing without a profile or on the empty slot, even if it is called while the button is
// disabled.
void SaveGame::ConfirmDelete() {
    const Saves::SaveEntry* entry = canSave_ ? SelectedEntry() : nullptr;
    if (!entry)
        return;
    // The callback holds this, so the page must still exist when Yes is chosen.
    Menu::PostDeleteConfirmation(entry->path, [this] { AfterDelete(); });
}

// Entries are reloaded first because BuildRows reads them. Delete is disabled until the next
// Layout checks the new selection, and the question is closed here because the success path leaves
// it open.
void SaveGame::AfterDelete() {
    Menu::ReloadSaveEntries(entries_);
    list_->SetRows(BuildRows());
    Menu::SetButtonEnabled(*deleteButton_, false);
    PostClosePopup();
}

} // namespace Engine::UI

namespace Engine::Menu {

// Every id other than 19 gets the id 18 texts. Each choice carries a copy of the token, so the
// answer reaches the request that opened the popup.
UI::ChildList BuildSaveConfirmation(int id, std::uint32_t token) {
    const char* section = id == 19 ? "SaveAbortConfirm" : "P_SaveConfirmation";
    const char* key = id == 19 ? "Text" : "Title";
    std::vector<UI::PopupChoice> choices;
    choices.push_back({Engine::Text::LookupMenuText(section, "Yes"),
                       [token] { Command::Post(Command::AnswerScript(token, 1)); }});
    choices.push_back({Engine::Text::LookupMenuText(section, "No"),
                       [token] { Command::Post(Command::AnswerScript(token, 2)); }});
    UI::ChildList widgets;
    widgets.Emplace<UI::Popup>(Engine::Text::FormatLocalized(Engine::Text::LookupMenuText(section, key)),
                               std::move(choices), std::nullopt, Core::CurrentGame() == 2 ? 2 : 1);
    return widgets;
}

} // namespace Engine::Menu
