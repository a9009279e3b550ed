/*
 * Builds two pages whose buttons post commands that load a map or start a new game. The special
 * load page creates its fifteen entry buttons once and pages by moving `first`, after which
 * `Refresh` rewrites labels and enabled states. The difficulty page keeps no state of its own:
 * each button carries its difficulty value in its action.
 */
#include "menus/pages/StartPages.h"

#include "menus/MenuCommands.h"
#include "menus/pages/PageStyles.h"
#include "menus/pages/SaveListLayout.h"
#include "text/EngineText.h"
#include "text/MenuLocalization.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/MenuFrame.h"

#include <algorithm>

namespace Engine::UI {
namespace {

UI::ButtonStyle LeftAligned() {
    UI::ButtonStyle style = Menu::PageButtonStyle();
    style.alignment = 0;
    return style;
}

} // namespace

SpecialLoad::SpecialLoad() {
    maps = Menu::SpecialLoadMaps();
    ChildList& widgets = Widgets();
    AddOptionsBackdrop(widgets);
    MenuFrame* frame = AddMenuFrame(widgets, 1);
    frame->SetTitle(Engine::Text::LookupMenuText("P_SpecialLoad", "Title"));
    frame->body->spacing = 0.0375f;

    Container* paging = AddContainer(frame->body->OwnChildren(), 0);
    paging->spacing = 0.0833333f;
    frame->body->SetChildLayout(paging, 1.0f);
    previous = AddButton(paging->OwnChildren(), Engine::Text::LookupMenuText("P_SpecialLoad", "Prev15"));
    previous->SetStyle(LeftAligned());
    previous->SetAction([this] { PagePrevious(); });
    next = AddButton(paging->OwnChildren(), Engine::Text::LookupMenuText("P_SpecialLoad", "Next15"));
    next->SetStyle(LeftAligned());
    next->SetAction([this] { PageNext(); });

    Container* list = AddContainer(frame->body->OwnChildren(), 0);
    frame->body->SetChildLayout(list, 2.5f);
    for (std::size_t i = 0; i < EntryCount; ++i) {
        Button* entry = AddButton(list->OwnChildren(), std::string());
        entry->SetStyle(LeftAligned());
        // The map is looked up when the button is pressed, so paging needs no new actions. The
        // bounds test covers slots past the end of the list. The action captures `this`, so the
        // page must stay in place while its buttons can run.
        entry->SetAction([this, i] {
            if (first + i < maps.size())
                Menu::Command::Post(Menu::Command::LoadMap(static_cast<int>(maps[first + i].number), 0));
        });
        entries[i] = entry;
    }
    Menu::AddFooterBack(frame->footer->OwnChildren(), "P_SpecialLoad");
    // Comes last because `Refresh` dereferences `previous`, `next` and every element of `entries`.
    Refresh();
}

SpecialLoad::~SpecialLoad() = default;

void SpecialLoad::Refresh() {
    for (std::size_t i = 0; i < EntryCount; ++i) {
        const bool shown = first + i < maps.size();
        entries[i]->SetLabel(shown ? maps[first + i].name : std::string());
        Menu::SetButtonEnabled(*entries[i], shown);
    }
    Menu::SetButtonEnabled(*previous, first > 0);
    // The sizes are unsigned, so the first test keeps the subtraction from wrapping when there are
    // fewer than fifteen maps.
    Menu::SetButtonEnabled(*next, maps.size() > EntryCount && first < maps.size() - EntryCount);
}

void SpecialLoad::PagePrevious() {
    // Stops at 0 instead of wrapping below it: from 25 the steps are 10, then 0.
    first = first < EntryCount ? 0 : first - EntryCount;
    Refresh();
}

void SpecialLoad::PageNext() {
    // The last page is kept full, so `first` need not be a multiple of fifteen: with 40 maps it
    // goes 0, 15, 25. With fifteen maps or fewer it does not move.
    if (maps.size() > EntryCount)
        first = std::min<std::uint64_t>(first + EntryCount, maps.size() - EntryCount);
    Refresh();
}

} // namespace Engine::UI

namespace Engine::Menu {

UI::ChildList& BuildStartNewGame(UI::ChildList& widgets) {
    UI::AddOptionsBackdrop(widgets);
    UI::MenuFrame* frame = UI::AddMenuFrame(widgets, 0);
    frame->SetTitle(Text::LookupMenuText("P_StartNewGame", "Title"));
    frame->bodyWidthLimit = 0.34375f;
    frame->body->linePitch = 0.1041667f;
    frame->body->spacing = 0.0541667f;
    struct Difficulty {
        const char* key;
        int value;
    };
    constexpr Difficulty difficulties[] = {{"Easy", 0}, {"Normal", 1}, {"Hard", 2}};
    for (const Difficulty& d : difficulties) {
        UI::Button* button = UI::AddButton(frame->body->OwnChildren(), Text::LookupMenuText("P_StartNewGame", d.key));
        button->SetStyle(PageButtonStyle());
        // Copied by value because the action runs after the loop and its `d` are gone.
        const int value = d.value;
        button->SetAction([value] { Command::Post(Command::StartNewGame(value)); });
        if (value == 1)
            button->focusRequest = 1;
    }
    UI::Button* impossible = UI::AddButton(frame->body->OwnChildren(), Text::LookupEngineText("Difficulty.Impossible"));
    impossible->SetStyle(PageButtonStyle());
    impossible->SetAction([] { Command::Post(Command::StartNewGame(3)); });
    AddFooterBack(frame->footer->OwnChildren(), "P_StartNewGame");
    return widgets;
}

} // namespace Engine::Menu
