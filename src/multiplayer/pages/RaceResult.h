// The result page of a chariot race (menu id 15): the race, its time, a new record and by how much, and
// the mode, read from the race session when the page opens, with the way back to the main menu.
#pragma once

#include "ui/widgets/ChildList.h"

namespace Engine::Menu {

// Fills the page's widgets from the race session: a finished run (state 2) shows its time, a started one
// (state 1) only the race's name; no run, or a race index outside the race table, shows the page title
// and "--.--.---".
void BuildRaceResult(UI::ChildList& widgets);

} // namespace Engine::Menu
