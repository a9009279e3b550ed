// The scripts' render-node functions (every game). They act on the current world's node lists by node id,
// never report an error to the script machine, and change nothing for a missing node, slot or code or a
// refused value (reading functions push 0, creating ones -1). All but 15426, 15516 and 15600 reset the
// machine's selection; the creating ones take the selected object on entry as the node's owner.
//
//   15400 create (type) -> id                15401 remove (id)
//   15403 create with id (type, id) -> id     15423 create high (type) -> id
//   15410 flag (id, bit, on)                  15412 visual (id, object, index)
//   15415 float (id, code) -> float           15416 set float (id, code, number)
//   15418 set int (id, code, int)             15420 set vector (id, code, vector)
//   15424 screen-effect event (id, code, word)
//   15426 screen-effect lock (effect, on)     15600 screen effect (effect, on, parameter, number)
//   15444-15447 slot flags and value          15453-15456, 15466 set a slot of a kind
//   15459 slot layers   15461 slot flash   15462, 15463 slot aux   15464 slot UVs   15465 slot rectangle
//   15516 screen fade (colour, fade-in, hold, fade-out)
#pragma once

#include "ai/natives/NativeRow.h"

namespace Engine::Render::Nodes {

AI::Natives::NativeRows Rows();

} // namespace Engine::Render::Nodes
