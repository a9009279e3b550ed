// Reads the video options page's widget tree in tests: its rows by label (hidden ones too), a row's first
// control and a slider row's value text; and runs the countdown of its validation popup.
#pragma once

#include "menus/PageFixture.h"
#include "menus/options/VideoOptionsPage.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/MenuFrame.h"
#include "ui/widgets/Popup.h"
#include "ui/widgets/Text.h"

#include <string>
#include <vector>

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

// Runs the popup's countdown on by the seconds; false when the popup has no countdown.
inline bool RunVideoCountdown(Engine::UI::Popup* popup, float seconds) {
    const auto messages = popup ? Widgets<Engine::UI::TimedPopupMessage>(popup->OwnChildren())
                                : std::vector<Engine::UI::TimedPopupMessage*>{};
    if (messages.size() != 1)
        return false;
    Engine::UI::FrameState frame;
    frame.dt = seconds;
    messages[0]->Update(frame);
    return true;
}

} // namespace Karnwick::Testing
