// The scripts' debug natives with handlers of their own: 4112 logs its three arguments with their types
// (in the later games) and drops them, 4113 drops up to three values. Nothing is drawn. Neither touches
// the selection.
#pragma once

#include "ai/machine/Node.h"

#include <cstdint>
#include <string>

namespace Engine::AI::Natives {

// The dump of the value-stack item at a position (0 = the first pushed): "<missing>" outside the stack.
std::string DumpStackItem(std::int32_t position);

Node* DebugDrawSphere(Node* node);
Node* IgnoreUpToThreeValues(Node* node);

} // namespace Engine::AI::Natives
