/*
 * Puts test objects into attached or gravity-driven states by mixing direct field writes with the
 * object's own calls; attachParent is set before the local transform is derived.
 */
#include "support/ObjectNativesKit.h"

#include "world/objects/DynamicsState.h"
#include "world/objects/GameObject.h"

namespace Karnwick::Testing {

void HangFrom(vur::ziz::GameObject& child, vur::ziz::GameObject& parent) {
    child.PrepareAttachment(0xFFFFFFFFu);
    child.parent = nullptr;
    child.attachParent = &parent;
    child.UpdateLocalFromWorld();
}

void GiveGravityBody(vur::ziz::GameObject& object, const Engine::Math::Vec3& gravity) {
    object.ApplyFlagChange(object.flagWord | vur::ziz::ObjectFlags::Dynamics, 0xFFFFFFFFu);
    // Needs the flag change above first, because this line dereferences dynamics.
    object.SetDynamicsFlags(object.dynamics->recordFlags | Engine::World::Dynamics::Flags::ForcesBlock);
    object.dynamics->forces->gravity = gravity;
}

} // namespace Karnwick::Testing
