// The save page (menu id 17): save into a new slot (the empty row) or over a listed saved game after a
// question, delete saved games, or cancel the save. Also the scripts' save questions (menu ids 18, 19).
#pragma once

#include "profiles/SaveFiles.h"
#include "ui/widgets/ChildList.h"
#include "ui/widgets/Page.h"
#include "ui/widgets/SavedGameListRow.h"

#include <cstdint>
#include <vector>

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::UI {

class Button;
class SavedGameList;

class SaveGame : public Page {
public:
    explicit SaveGame(Resource::GameResourceLoader* loader);
    ~SaveGame() override;

    // Delete follows the selection, then the page's layout.
    void Layout(const PointerState& state) override;
    // The cancel input: the first two games' activate sound, then the save is cancelled.
    void Back() override;
    // Row 0 the empty slot, then one row per saved game.
    std::vector<SavedGameEntry> BuildRows() const;
    // The empty slot saves at once into a new file; a saved game asks before saving over it.
    void SaveSelected();
    // Asks before deleting the selected saved game.
    void ConfirmDelete();

    const std::vector<Saves::SaveEntry>& Entries() const { return entries_; }
    SavedGameList* List() const { return list_; }
    Button* SaveButton() const { return saveButton_; }
    Button* DeleteButton() const { return deleteButton_; }
    bool CanSave() const { return canSave_; }

private:
    // The saved game of the selected row; null for the empty slot or past the end.
    const Saves::SaveEntry* SelectedEntry() const;
    void AfterDelete();

    Resource::GameResourceLoader* loader_;
    std::vector<Saves::SaveEntry> entries_;
    SavedGameList* list_ = nullptr;
    Button* saveButton_ = nullptr;
    Button* deleteButton_ = nullptr;
    bool canSave_ = false;
};

} // namespace Engine::UI

namespace Engine::Menu {

// The popup of a script's save question: id 19 "SaveAbortConfirm"/"Text", id 18
// "P_SaveConfirmation"/"Title"; Yes answers the token's request with 1, No with 2.
UI::ChildList BuildSaveConfirmation(int id, std::uint32_t token);

} // namespace Engine::Menu
