/*
 * Runs the dynamics pass over a world's list and defines the step of a single object. A parity bit
 * in the world and one in each object tell who is still due, so nothing has to be reset between
 * passes. RunPass steps due ancestors before the listed object that hangs on them, then StepObject
 * updates momentum, position, orientation and rolling in that order. Each stage works on the world
 * transform and state that the previous one left behind.
 */
#include "collision/shapes/ShapeSet.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "world/containers/WorldSession.h"
#include "world/dynamics/Dynamics.h"
#include "world/hierarchy/ParentWalk.h"

namespace Engine::World::Dynamics {

namespace {

constexpr std::uint32_t ShapeInstanceFlags =
    vur::ziz::ObjectFlags::ShapeInstance | vur::ziz::ObjectFlags::ShapeInstanceB;

// The shape instance follows the object's world transform when the world asks for a collision refresh,
// or when the object hangs on a parent whose script runs.
void CopyCollisionTransform(vur::ziz::GameObject& o) {
    // Either reason is enough, but both need aiEnabled and a shape set on the object itself.
    const bool refresh = Session().broadphaseRefresh && (o.flagWord & ShapeInstanceFlags);
    const vur::ziz::GameObject* parent = o.attachParent;
    const bool scriptedParent =
        o.hierarchyFlag && parent && parent->animation.aiEnabled && parent->behaviour.packedCopy != 0;
    if ((refresh || scriptedParent) && o.animation.aiEnabled && o.shapeSet)
        o.shapeSet->previousTransform = o.worldTransform;
}

} // namespace

void RunPass(vur::ziz::WorldContainer& world) {
    // With parity 0, objects marked 0 are due and get 1 when handled; the next pass then looks for
    // 1. An object that joins the list must carry the world's current parity, or it is skipped for
    // one pass.
    const std::uint8_t due = world.dynamicsParity;
    const std::uint8_t done = due ? 0 : 1;
    const vur::ziz::ObjectList& list = world.dynamicsList;
    const std::size_t count = list.size();
    for (std::size_t i = 0; i < count;) {
        const vur::ziz::ObjectEntry entry = list[i];
        if (!entry.IsValid() || !entry.object->state.active) {
            ++i;
            continue;
        }
        vur::ziz::GameObject* o = entry.object;
        CopyCollisionTransform(*o);
        if (o->bytes.worldFlag != due) {
            ++i;
            continue;
        }
        // Climb to the highest ancestor not yet stepped; a parent met a second time (a cycle of parent
        // links) ends the climb and is stepped itself.
        vur::ziz::GameObject* chosen = o;
        if (o->hierarchyFlag && o->attachParent) {
            ParentWalk walk;
            walk.Visit(o);
            vur::ziz::GameObject* current = o;
            while (current->hierarchyFlag && current->attachParent &&
                   current->attachParent->bytes.worldFlag == due) {
                vur::ziz::GameObject* above = current->attachParent;
                if (!walk.Visit(above)) {
                    current = above;
                    break;
                }
                current = above;
            }
            chosen = current;
        }
        // Marked even when it is not stepped, for instance because it is suspended or has no
        // dynamics. Otherwise the climb would choose it again without end.
        chosen->bytes.worldFlag = done;
        if (chosen->hierarchyFlag && chosen->dynamics && !(chosen->dynamics->recordFlags & Flags::Suspended))
            StepObject(*chosen);
        // The index stays put while an ancestor was chosen. For A above B above C with only C
        // listed, three rounds step A, B and C, and only the last moves on.
        if (chosen == o)
            ++i;
    }
    world.dynamicsParity = done;
}

void StepObject(vur::ziz::GameObject& object) {
    if (object.dynamics)
        StepObject(object, *object.dynamics, Core::Clock::Data().thisStepSeconds);
}

void StepObject(vur::ziz::GameObject& o, State& s, float stepSeconds) {
    const std::uint32_t f = s.recordFlags;
    if (!(f & Flags::Active))
        return;
    // Dividing takes the game time scale out again: a step of 0.02 at scale 0.5 becomes 0.04.
    const float dt = (f & Flags::UnscaledTime) ? stepSeconds / Core::App().timeScale : stepSeconds;
    const bool attached = (o.flagWord & vur::ziz::ObjectFlags::Attached) != 0;
    if (attached)
        o.UpdateAttachedTransform();
    // Taken before the momentum changes, so that IntegratePosition can average it with the end
    // velocity.
    const Math::Vec3 startVelocity = s.Velocity();
    const bool direct = (f & Flags::DirectVelocity) && s.forces;
    // When gravity and both forces are left out there is nothing to integrate, and the speed
    // limits are applied instead.
    constexpr std::uint32_t AllLeftOut = Flags::NoGravity | Flags::NoForce1 | Flags::NoForce2;
    if (f & Flags::NoIntegration) {
        if (!direct)
            ClampSpeed(s);
    } else if (direct) {
        // Direct mode replaces the momentum with force1 on every step, so nothing carries over and
        // no start velocity is averaged in.
        s.momentum = s.forces->force1;
    } else if ((f & AllLeftOut) != AllLeftOut) {
        IntegrateMomentum(o, s, f, dt);
    } else {
        ClampSpeed(s);
    }
    const bool endOnly = (s.recordFlags & Flags::EndVelocityOnly) || direct;
    IntegratePosition(o, s, f, endOnly ? nullptr : &startVelocity, dt);
    if (f & Flags::OrientAlongMotion)
        OrientAlongMotion(o, s, f, dt);
    if ((f & Flags::RotationBlock) && s.rotationState) {
        RotationState& r = *s.rotationState;
        r.angularVelocity = r.angularVelocity + r.angularAcceleration * dt;
        // The acceleration is used up by one step; whoever wants it to last must set it again.
        r.angularAcceleration = {};
        const float speed = Math::Length3(r.angularVelocity);
        // A length of 8 with a limit of 2 scales the vector by 0.25, keeping its axis.
        if (speed > r.angularLimit)
            r.angularVelocity = r.angularVelocity * (r.angularLimit / speed);
        Roll(o, s, dt);
    }
    // The stages above moved the world transform, so the attached object's local data must be
    // brought up to date last.
    if (attached)
        o.UpdateLocalFromWorld();
}

} // namespace Engine::World::Dynamics
