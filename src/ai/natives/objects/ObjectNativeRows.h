// The rows of the object natives: what scripts do to the selected object (placement, orientation and
// hierarchy; flag words, state flags, script flags and the status word; spawning, killing, activation,
// bindings, listeners, streaming zones and the rewind; messages; the dynamics body; navigation
// networks). Every native works on the object selected on entry and puts the selection back to the
// running pair first. A missing, dead or unregistered object changes nothing and gets the row's neutral
// result. Main thread, inside the world step.
#pragma once

#include "ai/natives/NativeRow.h"

namespace Engine::AI::Natives {

NativeRows ObjectStateRows();
NativeRows ObjectPlacementRows();
NativeRows ObjectHierarchyRows();
NativeRows ObjectLifetimeRows();
NativeRows MessageRows();
NativeRows BodyRows();
NativeRows ObjectNetworkRows();

} // namespace Engine::AI::Natives
