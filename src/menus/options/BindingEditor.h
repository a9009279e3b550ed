// The rules the controls page edits the binding map by: the listed actions and their names, the list
// widget made of them, storing a captured binding (one place only), clearing a slot, the copy of the
// listed actions' bindings the page keeps, putting it back, the defaults, and writing the active
// profile's "bindings.ini". Every change raises Input::BindingsGeneration first, so that texts showing
// binding names are laid out again.
#pragma once

#include "input/Bindings.h"
#include "ui/widgets/BindingList.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Engine::UI {

// The listed actions in display order. Action 11 and the actions above 15 other than 37..45 never
// appear; action 8 has a row only in the second game, but is compared and restored in every game.
inline constexpr std::array<std::uint8_t, 24> ListedActions{39, 37, 40, 38, 45, 0, 7,  2,  3,  1,  6,  5,
                                                            4,  10, 8,  9,  43, 44, 41, 42, 12, 14, 15, 13};

// The name of an action's row: in the first game the engine texts of actions 8, 9 and 12..15, else the
// menu text "Action_<n>" of section "Actions".
std::string ActionDisplayName(std::uint8_t action);

// A list of the entries in device class 0 with its rows built, no callbacks and the rebuild flag unset.
std::unique_ptr<BindingList> MakeBindingList(std::vector<BindingListEntry> entries);

// Copies of the listed actions' binding lists (an action without bindings: an empty list).
using ListedBindings = std::map<std::uint8_t, Input::BindingList>;
ListedBindings CaptureListedBindings();
// Whether a listed action's live list differs from the copy (an action missing from it counts).
bool ListedBindingsDiffer(const ListedBindings& copy);
// Puts the copy back for every listed action (an empty list removes the action); the others keep theirs.
void RestoreListedBindings(const ListedBindings& copy);
// The whole map becomes the defaults, unlisted actions included.
void ResetBindingsToDefaults();

// The device class of a binding: gamepad for buttons and axes, else keyboard and mouse.
int BindingClass(const Input::Binding& binding);
// Stores the binding at the slot of its class (overwriting the binding there, else appended) and erases
// every other equal binding of every action; emptied lists stay as empty lists.
void StoreBinding(std::uint8_t action, std::size_t slot, const Input::Binding& binding);
// Erases the binding at the slot of the class; the action leaves the map when its list becomes empty.
// False when the slot holds no binding.
bool ClearBindingSlot(std::uint8_t action, int classFlag, std::size_t slot);

} // namespace Engine::UI

namespace Engine::Menu {

// Writes "bindings.ini" into the active profile's folder; false without an active profile (nothing
// written) or when the write fails (logged by the writer).
bool SaveActiveProfileBindings();

} // namespace Engine::Menu
