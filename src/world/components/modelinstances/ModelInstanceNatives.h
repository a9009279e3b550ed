// The script functions of the model instances. Each takes its arguments (in script order, the last on
// top), then finds the State of the object the functions address (CurrentState, which also resets the
// machine's selection), and does nothing, or pushes the default, when there is none or the index is
// negative or past the end of the list.
//
//   15746 resize (count)                        15747 place (index, position, x, y, z axes)
//   15748 set model slot (index, slot)          15749 set enabled (index, enabled)
//   15758 model slot (index) -> int             15759 enabled (index) -> bool
//   15760 model object (slot) -> object token
//
// The vectors of 15747 and the enabled value of 15749 are read from their stack slots as they stand.
#pragma once

#include "ai/natives/NativeRow.h"

#include "ai/machine/Node.h"

#include <cstdint>

namespace Engine::World::ModelInstances {

AI::Node* ResizeInstances(AI::Node* node);
AI::Node* PlaceInstance(AI::Node* node);
AI::Node* SetInstanceModelSlot(AI::Node* node);
AI::Node* SetInstanceEnabled(AI::Node* node);
AI::Node* InstanceModelSlot(AI::Node* node);
AI::Node* InstanceEnabled(AI::Node* node);
AI::Node* ModelObjectToken(AI::Node* node);

// The rows of the seven natives (every game), which the native registration walks.
AI::Natives::NativeRows Rows();

} // namespace Engine::World::ModelInstances
