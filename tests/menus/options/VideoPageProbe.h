// Reads the video options page's widget tree in tests: its rows by label (hidden ones too), a row's first
// control and a slider row's value text.
#pragma once

#include "menus/options/VideoOptionsPage.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/MenuFrame.h"
#include "ui/widgets/Text.h"

#include <string>

namespace Karnwick::Testing {

inline Engine::UI::Container* VideoRow(Engine::UI::VideoOptions& page, const std::string& label) {
    for (std::size_t f = 0; f < page.Widgets().size(); ++f) {
        auto* frame = dynamic_cast<Engine::UI::MenuFrame*>(page.Widgets()[f]);
        if (!frame)
            continue;
        Engine::UI::ChildList& rows = frame->body->OwnChildren();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (auto* row = dynamic_cast<Engine::UI::Container*>(rows[i]))
                if (auto* text = dynamic_cast<Engine::UI::Text*>(row->OwnChildren()[0]);
                    text && text->Label() == label)
                    return row;
    }
    return nullptr;
}

// The first widget of the row's values (its slider, selector or first button).
template <class T> T* VideoControl(Engine::UI::VideoOptions& page, const std::string& label) {
    Engine::UI::Container* row = VideoRow(page, label);
    auto* values = row ? dynamic_cast<Engine::UI::Container*>(row->OwnChildren()[1]) : nullptr;
    return values ? dynamic_cast<T*>(values->OwnChildren()[0]) : nullptr;
}

inline std::string VideoValueText(Engine::UI::VideoOptions& page, const std::string& label) {
    Engine::UI::Container* row = VideoRow(page, label);
    auto* values = row ? dynamic_cast<Engine::UI::Container*>(row->OwnChildren()[1]) : nullptr;
    auto* text = values ? dynamic_cast<Engine::UI::Text*>(values->OwnChildren()[1]) : nullptr;
    return text ? text->Label() : std::string("(none)");
}

} // namespace Karnwick::Testing
