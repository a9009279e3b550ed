// The natives through which a script drives the selected object's dynamics record: its flags, mass,
// momentum, gravity vectors, speed limits and material values, a jump towards a point, and the centre of
// mass and inertia computed afresh from the object's sphere shapes. Every handler works on the object
// selected on entry and puts the selection back to the running object. Main thread, inside the world step.
//
//   10003 set flags       10004 mark              10055 get flags        10022 set mass
//   10043 set velocity    10024 launch towards    10006 set gravity      10007 set second vector
//   10019 set third vector  10031 set value b     10033 set value a      10040 set limit a
//   10042 set limit b
//
// Without a dynamics record the setters do nothing and the natives that push give 0.
#pragma once

#include "ai/machine/Node.h"

namespace vur::ziz {
struct GameObject;
}

namespace Engine::AI::Natives {

Node* SetDynamicsFlags(Node* node);
Node* MarkDynamics(Node* node);
Node* GetDynamicsFlags(Node* node);
Node* SetMass(Node* node);
Node* SetVelocity(Node* node);
Node* LaunchTowards(Node* node);
Node* SetGravity(Node* node);
Node* SetGravitySecondVector(Node* node);
Node* SetGravityThirdVector(Node* node);
Node* SetShapeValueB(Node* node);
Node* SetShapeValueA(Node* node);
Node* SetDynamicsLimitA(Node* node);
Node* SetDynamicsLimitB(Node* node);

// The centre of mass (the mean of the enabled sphere shapes' centres) and the box inertia of the extents
// those spheres span, into the record's rigid body. Nothing changes without a dynamics record, a rigid
// body, a shape set or an enabled sphere, or when the inertia would not invert.
void ComputeMassProperties(vur::ziz::GameObject& object);

} // namespace Engine::AI::Natives
