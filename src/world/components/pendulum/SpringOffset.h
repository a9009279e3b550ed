// Kind 19: an attached object that lags and bounces behind its parent on a damped spring towards its rest
// offset, under gravity, wind and the parent's motion, kept inside a box in the parent's frame. Only the
// translation moves.
#pragma once

#include "world/components/payloads/MotionPayloads.h"

namespace Engine::World::Components {

// Takes the rest offset from the object's local translation when it hangs from a live parent, and starts
// the state afresh.
void BindKind19(SpringOffset& payload, vur::ziz::GameObject& object);
// One step; nothing moves for a dead or missing parent, a suspended object or a zero or non-finite step,
// and a step whose result is not finite writes nothing.
void UpdateKind19(SpringOffset& payload, vur::ziz::GameObject& object, float dt, bool rewinding);

} // namespace Engine::World::Components
