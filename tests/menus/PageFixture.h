// Tests of menu pages: the menu test's controller and script objects, "settings.ini" loaded in the test's
// folder (then removed, so that a save shows as the file coming back), menu texts that read
// "<section>.<key>", and the commands the pages post, drained in order as short words ("back", "close",
// "popup <message>", "open <id>", "load <slot> <savepoint>", "save <slot>", "leave save menu",
// "answer <n>"); the last popup shown is kept so that its choices can be pressed.
#pragma once

#include "menus/MenuFixture.h"

#include "core/config/Settings.h"
#include "support/GameConfigScope.h"
#include "support/MenuTextsScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Popup.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Karnwick::Testing {

// Every widget of type T below the list, in tree order.
template <class T> void CollectWidgets(const Engine::UI::ChildList& list, std::vector<T*>& out) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        Engine::UI::Drawable* widget = list[i];
        if (!widget)
            continue;
        if (T* match = dynamic_cast<T*>(widget))
            out.push_back(match);
        if (const Engine::UI::ChildList* children = widget->Children())
            CollectWidgets(*children, out);
    }
}
template <class T> std::vector<T*> Widgets(const Engine::UI::ChildList& list) {
    std::vector<T*> out;
    CollectWidgets(list, out);
    return out;
}

// The button of that label below the list; null when none.
Engine::UI::Button* FindButton(const Engine::UI::ChildList& list, const std::string& label);
// The labels of the option rows of a page built by the options frame.
std::vector<std::string> RowLabels(const Engine::UI::ChildList& pageWidgets);
// The menu texts of the pages' sections, each reading "<section>.<key>", and "Actions.Action_<n>" for
// actions 0..45; a replaced "<section>.<key>" reads the text given.
void InstallPageTexts(const std::map<std::string, std::string>& replaced = {});

class MenuPageTest : public MenuTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The game index and the options texts for the test.
    void UseGame(int game);
    // The commands posted since the last call.
    std::vector<std::string> Drain();
    // Activates the choice of that label on the last popup shown.
    void Press(const std::string& label);
    // "settings.ini" of the test's folder, read as a settings document; none while it is absent.
    std::optional<std::string> Saved(const char* section, const char* key);
    bool SettingsWritten();

    std::unique_ptr<Engine::UI::Popup> popup;

private:
    std::optional<GameConfigScope> config_;
    std::optional<MenuTextsScope> texts_;
};

} // namespace Karnwick::Testing
