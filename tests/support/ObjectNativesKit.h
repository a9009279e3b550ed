// Objects for the object natives' tests, on the world builder: a child hanging from a parent with its
// parent-relative transform, a body with a gravity record, and a count of the AI events an object hears.
//
//   vur::ziz::GameObject& child = world.Object(0x1000).At(1, 0, 0);
//   HangFrom(child, parent);            // attached, local transform derived, no "hangs from" link
//   GiveGravityBody(body, {0, 0, -9.8f});
#pragma once

#include "core/math/Vector.h"

namespace vur::ziz {
struct GameObject;
}

namespace Karnwick::Testing {

// Attaches child to parent as a script attachment does: flags 0x401000, the hierarchy byte, the parent as
// transform parent and no initial-transform parent; the local transform keeps the child's placement.
void HangFrom(vur::ziz::GameObject& child, vur::ziz::GameObject& parent);

// Gives the object a dynamics record with a gravity record (flags 0x4 on the object and the record).
void GiveGravityBody(vur::ziz::GameObject& object, const Engine::Math::Vec3& gravity);

} // namespace Karnwick::Testing
