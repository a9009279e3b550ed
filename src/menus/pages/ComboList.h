// The combo list (menu id 13): the game's move lists, one page of its move table at a time, paged with
// Left and Right or the two arrows beside the subtitle. A page change asked for during input happens at
// the next layout, so the widgets that handled the input are not destroyed under it.
#pragma once

#include "menus/pages/ComboTables.h"
#include "ui/widgets/Page.h"

#include <cstddef>
#include <span>

namespace Engine::UI {

class Button;
class Container;
class Text;

class ComboList : public Page {
public:
    // Builds the page for the current game's table and shows its first page.
    ComboList();
    ~ComboList() override;

    // Left and Right (keys or d-pad) ask for the previous or next page; repeats and the ends are consumed.
    bool HandleEvent(const Platform::Event& event, Point pointer) override;
    // Performs a pending page change, then the Page's layout.
    void Layout(const PointerState& state) override;

    std::size_t PageIndex() const { return index_; }
    std::size_t PageCount() const { return table_.size(); }
    const Menu::ComboPage& CurrentPage() const { return table_[index_]; }
    Text& Subtitle() const { return *subtitle_; }
    Container& Body() const { return *body_; }
    Container& PreviousHolder() const { return *previousHolder_; }
    Container& NextHolder() const { return *nextHolder_; }
    Button& PreviousArrow() const { return *previous_; }
    Button& NextArrow() const { return *next_; }

private:
    // Stores the index and marks the change pending (nothing changes before the next layout).
    void Request(std::size_t index);
    void RequestPrevious();
    void RequestNext();

    std::span<const Menu::ComboPage> table_;
    std::size_t index_ = 0;
    std::size_t requested_ = 0;
    bool pending_ = false;
    Text* subtitle_ = nullptr;
    Container* body_ = nullptr;
    Container* previousHolder_ = nullptr;
    Container* nextHolder_ = nullptr;
    Button* previous_ = nullptr;
    Button* next_ = nullptr;
};

} // namespace Engine::UI

namespace Engine::Menu {

// Fills the combo list's body and subtitle with its current page and shows the arrows that lead on.
void BuildComboPage(UI::ComboList& page);

} // namespace Engine::Menu
