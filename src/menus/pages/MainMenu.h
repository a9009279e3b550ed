// The main menu (menu id 2): the game's logo, the column of entries (NewGame, LoadGame, Options, Back,
// Credits or ExtraFeatures, Quit and, with "show_special_load_map", SpecialLoad), the community link and
// the build label. Its buttons only post menu commands.
#pragma once

#include "ui/widgets/ChildList.h"

#include <string>
#include <string_view>

namespace Engine::Menu {

// The community invite address the link opens (29 characters, an https address).
std::string_view CommunityUrl();
// "Karnwick 0.4.1: <commit> (build time <date> <time>)", made once per process.
const std::string& BuildLabel();

UI::ChildList& BuildMainMenu(UI::ChildList& widgets);

} // namespace Engine::Menu
