// The rows of the collision natives: what scripts ask of the current world's collision (casts, contacts,
// overlaps) and what they change of an object's hit shapes, masks, switches and previous transform. Every
// native puts the selection back to the running pair first and acts on the object selected on entry when
// the registry holds it live; otherwise it changes nothing and pushes its empty value. Main thread, inside
// the world step.
#pragma once

#include "ai/natives/NativeRow.h"

namespace Engine::AI::Natives {

NativeRows HitShapeRows();
NativeRows ContactRows();
NativeRows CastRows();
NativeRows EdgeQueryRows();
NativeRows EdgeChainRows();
NativeRows VolumeRows();
NativeRows MeshSweepRows();
NativeRows BodyEdgeRows();

} // namespace Engine::AI::Natives
