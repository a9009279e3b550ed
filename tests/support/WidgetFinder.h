// Widgets of a built page found by type, in tree order (children of compounds included), for tests that
// press a page's buttons or read its texts.
//
//   const std::vector<Engine::UI::Button*> buttons = FindWidgets<Engine::UI::Button>(page.Widgets());
//   FindButton(page.Widgets(), "Quit")->Activate(false);
#pragma once

#include "ui/widgets/Button.h"
#include "ui/widgets/ChildList.h"

#include <string_view>
#include <vector>

namespace Karnwick::Testing {

template <class Widget> void CollectWidgets(Engine::UI::ChildList& list, std::vector<Widget*>& out) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        Engine::UI::Drawable* widget = list[i];
        if (auto* typed = dynamic_cast<Widget*>(widget))
            out.push_back(typed);
        if (Engine::UI::ChildList* children = widget->Children())
            CollectWidgets(*children, out);
    }
}

template <class Widget> std::vector<Widget*> FindWidgets(Engine::UI::ChildList& list) {
    std::vector<Widget*> out;
    CollectWidgets(list, out);
    return out;
}

// The first button with that label; null when there is none.
inline Engine::UI::Button* FindButton(Engine::UI::ChildList& list, std::string_view label) {
    for (Engine::UI::Button* button : FindWidgets<Engine::UI::Button>(list))
        if (button->Label() == label)
            return button;
    return nullptr;
}

} // namespace Karnwick::Testing
