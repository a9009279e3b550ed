/*
 * Shows the saved games as a list and keeps the buttons and the preview in step with the selected
 * row. Every use of the selection relies on row i standing for entries_[i], so the rows are
 * rebuilt whenever the entries are reloaded. Layout watches the selection and rebuilds the preview
 * only when it has changed. Loading is posted as a menu command; deleting goes through a
 * confirmation that calls back into AfterDelete.
 */
#include "menus/pages/LoadSavedGamePage.h"

#include "core/AppState.h"
#include "input/ActionQueries.h"
#include "input/Actions.h"
#include "menus/MenuCommands.h"
#include "menus/pages/SaveDeletion.h"
#include "menus/pages/SaveEntries.h"
#include "menus/pages/SaveListLayout.h"
#include "menus/pages/SavepointPreview.h"
#include "profiles/SaveSlots.h"
#include "text/MenuLocalization.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/MenuFrame.h"
#include "ui/widgets/SavedGameList.h"
#include "ui/widgets/Texture.h"

namespace Engine::UI {
namespace {

constexpr const char* LoadSection = "P_LoadSavedGame";

} // namespace

LoadSavedGame::LoadSavedGame(Resource::GameResourceLoader* loader) : loader_(loader) {
    // This is shared state outside the page, set back to its defaults each time the page is made.
    Saves::SlotResults = {};
    Menu::ReloadSaveEntries(entries_);
    const int game = Core::CurrentGame();
    AddOptionsBackdrop(Widgets());
    MenuFrame* frame = AddMenuFrame(Widgets(), 0);
    frame->SetTitle(Engine::Text::LookupMenuText(LoadSection, "Title"));
    const Menu::SaveListLayout layout = Menu::BuildSaveListLayout(*frame);
    // Activating a row and pressing Load share LoadSelected. The callbacks hold a plain pointer to
    // this page, so they must not run after it is gone.
    list_ = Menu::AddSavedGameList(layout.list->OwnChildren(), Menu::BuildSavedGameRows(loader_, entries_),
                                   [this] { LoadSelected(); });
    list_->wrap = 0;
    // With a gamepad the first focus goes to the list, provided it has rows; with other devices it
    // goes to the Load button further down.
    const bool gamepad = Input::ActiveDevice() == Input::GamepadDevice;
    if (gamepad && !list_->Entries().empty())
        list_->RequestFocus();
    // In game 2 preview_ stays null, which Layout and RefreshPreview test before using it.
    if (game != 2)
        preview_ = AddContainer(layout.buttons->OwnChildren(), 0);
    loadButton_ = Menu::AddSaveListButton(layout, Engine::Text::LookupMenuText(LoadSection, "Load"),
                                          [this] { LoadSelected(); });
    deleteButton_ = Menu::AddSaveListButton(layout, Engine::Text::LookupMenuText(LoadSection, "Delete"),
                                            [this] { ConfirmDelete(); });
    if (!gamepad)
        loadButton_->focusRequest = 1;
    Menu::AddSaveListBack(*frame, Engine::Text::LookupMenuText(LoadSection, "Back"),
                          [] { Menu::PostBackAction(); });
    const bool selection = HasSelection();
    Menu::SetButtonEnabled(*loadButton_, selection);
    Menu::SetButtonEnabled(*deleteButton_, selection);
    RefreshPreview();
}

LoadSavedGame::~LoadSavedGame() = default;

// The index must fit both the rows and the entries. An empty list fails at once, since 0 < 0 is
// false.
bool LoadSavedGame::HasSelection() const {
    const std::uint64_t i = list_->Selected();
    return i < list_->Entries().size() && i < entries_.size();
}

void LoadSavedGame::Layout(const PointerState& state) {
    const bool selection = HasSelection();
    Menu::SetButtonEnabled(*loadButton_, selection);
    Menu::SetButtonEnabled(*deleteButton_, selection);
    if (preview_) {
        const std::uint64_t i = list_->Selected();
        const bool inRows = i < list_->Entries().size();
        // A rebuild is needed when a row appears or disappears, or when the index moves, say from
        // 2 to 3. Without a valid row the index is not compared, so an empty list does not rebuild
        // on every pass.
        if (inRows != previewValid_ || (inRows && i != previewIndex_))
            RefreshPreview();
    }
    Page::Layout(state);
}

void LoadSavedGame::RefreshPreview() {
    if (!preview_)
        return;
    const std::uint64_t i = list_->Selected();
    previewValid_ = i < list_->Entries().size();
    // An invalid selection also stores 0; previewValid_ is what tells it from the real row 0.
    previewIndex_ = previewValid_ ? i : 0;
    // The list starts empty and is handed over in every case, so the old picture goes away when no
    // row is selected or the location has no image.
    ChildList children;
    if (previewValid_ && i < entries_.size()) {
        const Saves::SaveEntry& entry = entries_[i];
        if (Core::CurrentGame() == 0) {
            children.Emplace<HollowmereSavepointPreview>(Menu::SavepointNumber(entry.location));
        } else if (const std::optional<std::uint32_t> key = Menu::SavepointImageKey(entry.location)) {
            Texture* picture = AddTexture(children, {*key, 0});
            // 0.225 of 640 and 0.3 of 480 are both 144 units, so the picture area is square.
            picture->rect = {0.0f, 0.0f, 0.225f, 0.3f};
            picture->preferred = {0.225f, 0.3f};
            picture->fitMode = 1;
            picture->colour = 0xFF7F7F7Fu;
        }
    }
    preview_->SetChildren(std::move(children));
}

void LoadSavedGame::LoadSelected() {
    if (!HasSelection())
        return;
    const Saves::SaveEntry& entry = entries_[list_->Selected()];
    Menu::Command::Post(Menu::Command::LoadSavedGame(entry.ordinal, entry.location));
}

void LoadSavedGame::ConfirmDelete() {
    if (!HasSelection())
        return;
    Menu::PostDeleteConfirmation(entries_[list_->Selected()].path, [this] { AfterDelete(); });
}

void LoadSavedGame::AfterDelete() {
    Menu::ReloadSaveEntries(entries_);
    list_->SetRows(Menu::BuildSavedGameRows(loader_, entries_));
    // Layout alone could miss this change: if row 0 is deleted and row 0 is selected again, the
    // index is equal but the save behind it is another one.
    RefreshPreview();
    const bool remaining = !entries_.empty();
    Menu::SetButtonEnabled(*loadButton_, remaining);
    Menu::SetButtonEnabled(*deleteButton_, remaining);
    // The popup's close is posted before the step back, which follows only when the last save is
    // gone.
    Menu::Command::Post(Menu::Command::Action(Menu::MenuAction::ClosePopup));
    if (!remaining)
        Menu::PostBackAction();
}

} // namespace Engine::UI
