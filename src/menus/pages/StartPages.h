// The pages that start a game at once: the new game's difficulties (menu id 27, second and third game)
// and the special load list (menu id 28), fifteen maps at a time.
#pragma once

#include "menus/MenuHooks.h"
#include "ui/widgets/ChildList.h"
#include "ui/widgets/Page.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Engine::UI {

class Button;

class SpecialLoad : public Page {
public:
    static constexpr std::size_t EntryCount = 15;

    SpecialLoad();
    ~SpecialLoad() override;

    // Relabels and enables the entries and the paging buttons for `first`.
    void Refresh();
    // "Prev15" and "Next15".
    void PagePrevious();
    void PageNext();

    std::vector<Menu::SpecialLoadMap> maps;
    std::uint64_t first = 0;
    std::array<Button*, EntryCount> entries{};
    Button* previous = nullptr;
    Button* next = nullptr;
};

} // namespace Engine::UI

namespace Engine::Menu {

// Easy 0, Normal 1 (the first focus), Hard 2 and Impossible 3, each posting StartNewGame.
UI::ChildList& BuildStartNewGame(UI::ChildList& widgets);

} // namespace Engine::Menu
