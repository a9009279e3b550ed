// The machine's builtins that select, compare and test objects by the values scripts name them with:
// operator slot 6 (select), operator slot 51 (same object) and library slot 48 (is the object's model).
#pragma once

#include "ai/machine/Node.h"

namespace Engine::AI::Operators {

// Takes a value: the object of that token, else the loaded object of that key when it is the world
// instance or a registered object, becomes the selection; worldB follows it (the world instance, the
// object's instance when its AI is enabled, else none; in the third game a value of 0 keeps worldB).
Node* SelectObject(Node* node);
// Takes two values (1 and 2 name the designated objects, 3 in the third game the current object) and
// pushes the int 1 when they name the same token, else 0.
Node* SameObject(Node* node);

} // namespace Engine::AI::Operators

namespace Engine::AI::Natives {

// Replaces the key on top by the int 1 when the selected object's AI runs the loaded model of that key.
Node* IsObjectModel(Node* node);
inline constexpr std::uint16_t IsObjectModelSlot = 48;

} // namespace Engine::AI::Natives
