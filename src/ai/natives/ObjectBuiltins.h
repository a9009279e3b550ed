// The machine's builtins that select, compare and test objects by the values scripts name them with:
// operator 2054 (select, slot 6), operator 2230 (same object, slot 51) and library id 6028 (is the object's
// model, slot 48).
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

// Replaces the key on top by the int 1 when the selected object's AI runs the loaded model of that key
// (library id 6028).
Node* IsObjectModel(Node* node);

} // namespace Engine::AI::Natives
