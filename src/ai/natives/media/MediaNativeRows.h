// The media natives: scripts build the media manager's records (channels, items, render-node marker
// slots, actions, triggers, clock entries) and link them (render/nodes/media/MediaManager.h); they open,
// close and select through the manager's operations, check marker slots, ask whether a menu page is open,
// make dialog requests of the menus, read their own call stack, re-home their object and find the nearest
// object of a list. A record index that must name an active record and does not ends the program.
// Main thread, inside the world step.
#pragma once

#include "ai/natives/NativeRow.h"

namespace Engine::AI::Natives {

// 16100-16152: records and their links.
NativeRows MediaRecordRows();
// 16101, 16130, 16131, 16160-16182: menus, closing, checks and selection.
NativeRows MediaCommandRows();
// 16183, 18053, 8475, 10500: the dialog request, the call-stack read, re-homing, the nearest object.
NativeRows ScriptRequestRows();

// The front end's start page for the current state (no page exists yet: nothing opens).
void OpenStartMenu();

} // namespace Engine::AI::Natives
