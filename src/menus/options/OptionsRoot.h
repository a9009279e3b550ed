// The Options root page (menu id 21): one button per options page and Back. It edits nothing: the page
// factory wraps its widgets in a plain page.
#pragma once

#include "ui/widgets/ChildList.h"

#include <array>

namespace Engine::Menu {

struct OptionsEntry {
    const char* label; // in "P_Options", or an engine text
    int menuId;
    bool engineText;
};

// Controls, Game, Video, Sounds and Language, in display order (the same in every game).
extern const std::array<OptionsEntry, 5> OptionsEntries;

// The root page's widgets: the second game's backdrop, the frame titled "Title" of "P_Options", one
// button per entry opening its page, and the footer's Back.
UI::ChildList BuildOptionsPage();

} // namespace Engine::Menu
