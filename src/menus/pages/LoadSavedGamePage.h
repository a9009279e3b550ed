// The load page (menu id 10): the active profile's saved games newest first, the selected one's
// savepoint picture (first two games), Load, Delete and Back.
#pragma once

#include "profiles/SaveFiles.h"
#include "ui/widgets/Page.h"

#include <cstdint>
#include <vector>

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::UI {

class Button;
class Container;
class SavedGameList;

class LoadSavedGame : public Page {
public:
    explicit LoadSavedGame(Resource::GameResourceLoader* loader);
    ~LoadSavedGame() override;

    // Load and Delete follow the selection, the picture follows the selected row, then the page's layout.
    void Layout(const PointerState& state) override;
    // Posts the load of the selected save; nothing without one.
    void LoadSelected();
    // Rebuilds the picture for the selected row.
    void RefreshPreview();
    // Asks before deleting the selected save.
    void ConfirmDelete();

    const std::vector<Saves::SaveEntry>& Entries() const { return entries_; }
    SavedGameList* List() const { return list_; }
    Button* LoadButton() const { return loadButton_; }
    Button* DeleteButton() const { return deleteButton_; }
    Container* Preview() const { return preview_; }

private:
    // The selected row, when it names an entry.
    bool HasSelection() const;
    void AfterDelete();

    Resource::GameResourceLoader* loader_;
    std::vector<Saves::SaveEntry> entries_;
    SavedGameList* list_ = nullptr;
    Button* loadButton_ = nullptr;
    Button* deleteButton_ = nullptr;
    Container* preview_ = nullptr;
    std::uint64_t previewIndex_ = 0;
    bool previewValid_ = false;
};

} // namespace Engine::UI
