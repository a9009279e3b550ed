// The chain's fixed-tick simulation: integration under gravity, wind and the riders' weight, three
// relaxation passes, the riders carried along, and the displacement that the mesh and the collision
// geometry follow.
#include "audio/session/Session.h"
#include "collision/contacts/CollisionStep.h"
#include "collision/contacts/StepAccess.h"
#include "collision/shapes/ShapeSet.h"
#include "core/AppState.h"
#include "core/math/Transform.h"
#include "world/components/chaindeform/ChainDeformation.h"
#include "world/components/framework/Modifier.h"
#include "world/components/wind/Wind.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/rewind/Rewind.h"

#include <algorithm>
#include <cmath>

namespace Engine::World::ChainDeformation {
namespace {

namespace C = Components;
using vur::ziz::GameObject;

constexpr float TickSquared = 0.0011111113f; // (1/30)^2 as a float
// Slack for the rounding that repeated additions and subtractions leave in the accumulator, so a
// tick due in all but the last digits still runs.
constexpr double Epsilon = 1e-10;
constexpr std::uint32_t SoundAttachment = 2;

bool RewindPlayback() {
    const Rewind::Clock* clock = Rewind::Current();
    return clock && clock->state >= 3 && clock->state <= 5;
}

bool SwitchedOn(const C::Modifier* m) {
    return m && m->kind == Kind && m->payload && !(m->flags & (C::ModifierStateGroup | C::ModifierHeld));
}

void Integrate(Deformation& chain, const GameObject& owner) {
    const std::size_t n = chain.positions.size();
    // Fewer than three points leave no inner point to move, and unequal sizes would let the loop
    // index past previous or forces.
    if (n < 3 || chain.previous.size() != n || chain.forces.size() != n)
        return;
    Vec3 a = chain.gravity;
    Vec3 wind;
    if (FX::Wind::ForceAt(owner, wind))
        a = a + wind * chain.windFactor;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const Vec3 p = chain.positions[i];
        // Verlet step: the velocity is implied by p - previous. In one coordinate, p = 1.0,
        // previous = 0.9 and an acceleration of -9 give 1.1 - 0.01 = 1.09. The end points are
        // outside the loop and stay as anchors.
        chain.positions[i] = (a + chain.forces[i]) * TickSquared + (p * 2.0f - chain.previous[i]);
        chain.previous[i] = p;
        // A force lasts for one step; CarryRiders adds the riders' weight anew for the next tick.
        chain.forces[i] = Vec3{};
    }
}

// Pulls a segment towards its length: a moves by d * s * shareA, b by -d * s * shareB (d = b - a,
// s = (|d| - length) / |d|); a segment of no length is left alone.
void Correct(Vec3& a, Vec3& b, float length, float shareA, float shareB) {
    const Vec3 d = b - a;
    const float distance = Math::Length3(d);
    if (distance == 0.0f)
        return;
    // With |d| = 1.5 and length 1, s = 1/3; shares of 0.5 move each end by 0.25 and the segment
    // comes out at 1.
    const float s = (distance - length) / distance;
    a = a + d * (s * shareA);
    b = b - d * (s * shareB);
}

void Relax(Deformation& chain) {
    std::vector<Vec3>& p = chain.positions;
    const std::size_t n = p.size();
    if (n < 3)
        return;
    const float length = chain.segmentLength;
    // The end segments give their whole correction to the inner point, so p[0] and p[n - 1] stay
    // put. Correcting one segment disturbs its neighbour, which is why the passes repeat; the
    // lengths are approached, not met exactly.
    for (int pass = 0; pass < 3; ++pass) {
        Correct(p[0], p[1], length, 0.0f, 1.0f);
        for (std::size_t i = 1; i + 2 < n; ++i)
            Correct(p[i], p[i + 1], length, 0.5f, 0.5f);
        Correct(p[n - 2], p[n - 1], length, 1.0f, 0.0f);
    }
}

// Moves an object by a world-space amount: its translation, its collision record's copy and, while its
// dynamics run, the transforms that follow it.
void MoveRider(GameObject& rider, const Vec3& m) {
    Collision::MovePosition(rider, m);
    if (rider.shapeSet) {
        Math::Transform::Value& copy = rider.shapeSet->previousTransform.matrix;
        copy.SetTranslation(copy.Translation() + m);
    }
    Collision::ShiftSecondaryTransforms(rider, m);
}

bool WasRider(const Deformation& chain, const GameObject* object) {
    const std::size_t count = std::min<std::size_t>(chain.riderCount, MaxRiders);
    for (std::size_t i = 0; i < count; ++i)
        if (chain.riders[i].get() == object)
            return true;
    return false;
}

// Gathers distinct live objects from the owner's contacts, then loads the chain under each and
// moves it with its segment. The shared pointers in taken keep the riders alive through the moves
// and sound events. A null world yields no riders and clears the list.
void CarryRiders(Deformation& chain, GameObject& owner, vur::ziz::WorldContainer* world) {
    std::array<std::shared_ptr<GameObject>, MaxRiders> taken;
    std::size_t count = 0;
    if (world) {
        for (const Collision::Contact& contact : world->contacts) {
            if (count == MaxRiders)
                break;
            if ((contact.flags & RiderContactMask) != RiderContactValue || (contact.flags & 0x80000000u))
                continue;
            GameObject* other = nullptr;
            if (contact.objectA == &owner)
                other = contact.objectB;
            else if (contact.objectB == &owner)
                other = contact.objectA;
            if (!other || other == &owner)
                continue;
            // One object can touch the owner in several contacts; taking it twice would double its
            // weight and its movement.
            if (std::any_of(taken.begin(), taken.begin() + static_cast<std::ptrdiff_t>(count),
                            [other](const std::shared_ptr<GameObject>& r) { return r.get() == other; }))
                continue;
            if (!Objects::LivePointer(other))
                continue;
            std::shared_ptr<GameObject> shared = Objects::SharedFromPointer(other);
            if (!shared)
                continue;
            taken[count++] = std::move(shared);
        }
    }

    const int k = chain.Axis();
    const std::size_t n = chain.positions.size();
    const bool previousFits = chain.previous.size() == n && chain.forces.size() == n;
    const Math::Transform::Value& ownerMatrix = owner.worldTransform.matrix;
    const Math::Transform::Flags& ownerFlags = owner.worldTransform.flags;
    for (std::size_t r = 0; r < count; ++r) {
        GameObject& rider = *taken[r];
        Vec3 local;
        Math::Transform::InverseTransformPoint(local, ownerMatrix, ownerFlags,
                                               rider.worldTransform.matrix.Translation());
        const float coordinate = k == 1 ? local.y : local.x;
        const Segment segment = FindSegment(chain.positions, k, coordinate);
        if (segment.found && previousFits) {
            const std::size_t lo = segment.lo;
            const float f = segment.fraction;
            // The weight is split by closeness: fraction 0.25 and weight 8 put 6 on lo and 2 on lo
            // + 1. Integrate reads the forces of inner points in the next tick.
            chain.forces[lo].z -= (1.0f - f) * chain.riderWeight;
            chain.forces[lo + 1].z -= f * chain.riderWeight;
            // For inner points previous holds the position from before this tick's integration, so
            // the difference includes what Relax changed. The component along the chain's axis is
            // then cleared, so riders are not dragged along the chain.
            const Vec3 m0 = chain.positions[lo] - chain.previous[lo];
            const Vec3 m1 = chain.positions[lo + 1] - chain.previous[lo + 1];
            Vec3 m = m0 + (m1 - m0) * f;
            (k == 1 ? m.y : m.x) = 0.0f;
            Vec3 world;
            Math::Transform::RotateVector(world, ownerMatrix, ownerFlags, m);
            if (std::isfinite(world.x) && std::isfinite(world.y) && std::isfinite(world.z))
                MoveRider(rider, world);
        }
        // riders still holds the last tick's list here, so the sound plays just for objects that
        // newly stepped on. Assigning the new list before this loop would silence it.
        if (!WasRider(chain, &rider) && Audio::Session::IsReady())
            Audio::Session::PlayEventAt(&owner, SoundAttachment, StepOnSoundEvent, false);
    }
    chain.riders = std::move(taken);
    chain.riderCount = static_cast<std::uint32_t>(count);
}

// The displacement of every point, and the collision geometry that follows it.
void UpdateDisplacement(Deformation& chain, GameObject& owner) {
    const std::size_t n = std::min(chain.positions.size(), chain.restPoints.size());
    chain.displacement.resize(chain.positions.size());
    const int k = chain.Axis();
    for (std::size_t i = 0; i < n; ++i) {
        Vec3 d = chain.positions[i] - chain.restPoints[i];
        (k == 1 ? d.y : d.x) = 0.0f;
        chain.displacement[i] = d;
    }
    FollowCollision(chain, owner);
}

// The order matters: CarryRiders measures movement after Relax has corrected the points, and the
// displacement is taken from the final positions.
void Tick(Deformation& chain, GameObject& owner, vur::ziz::WorldContainer* world) {
    Integrate(chain, owner);
    Relax(chain);
    CarryRiders(chain, owner, world);
    UpdateDisplacement(chain, owner);
}

void StepChain(Deformation& chain, GameObject& owner, vur::ziz::WorldContainer* world, double dt,
               bool playback) {
    // Playback does not integrate: the displacement and collision follow the positions as they
    // are, previous is levelled so no velocity builds up, and no time accumulates.
    if (playback) {
        chain.restored = 1;
        chain.accumulator = 0.0;
        UpdateDisplacement(chain, owner);
        chain.previous = chain.positions;
        return;
    }
    // The negated comparison also rejects NaN; an infinite dt would keep the loop below from
    // ending.
    if (owner.state.excluded || !(dt > 0.0) || !std::isfinite(dt))
        return;
    chain.accumulator += dt;
    // The remainder carries over: with calls of 0.75 tick the first runs none, the second runs one
    // and leaves 0.5, and the third runs another.
    while (chain.accumulator + Epsilon >= TickSeconds) {
        Tick(chain, owner, world);
        if (chain.restored) {
            chain.restored = 0;
            std::swap(chain.positions, chain.previous);
        }
        chain.accumulator -= TickSeconds;
        if (std::fabs(chain.accumulator) < Epsilon)
            chain.accumulator = 0.0;
    }
}

} // namespace

// Binary search over points that must ascend along the axis. A coordinate at or beyond either end,
// or NaN, gives found = false; otherwise lo + 1 is a valid index. For points at 0, 1, 2, 3 and
// coordinate 1.5, mid 1 raises lo to 1, mid 2 lowers hi to 2, and the fraction is 0.5.
Segment FindSegment(const std::vector<Vec3>& positions, int axis, float coordinate) {
    Segment segment;
    const std::size_t n = positions.size();
    if (n < 2)
        return segment;
    auto at = [&](std::size_t i) { return axis == 1 ? positions[i].y : positions[i].x; };
    if (!(coordinate > at(0) && coordinate < at(n - 1)))
        return segment;
    // at(lo) <= coordinate < at(hi) holds throughout.
    std::size_t lo = 0;
    std::size_t hi = n - 1;
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (at(mid) <= coordinate)
            lo = mid;
        else
            hi = mid;
    }
    const float span = at(lo + 1) - at(lo);
    segment.found = true;
    segment.lo = lo;
    segment.fraction = span != 0.0f ? (coordinate - at(lo)) / span : 0.0f;
    return segment;
}

void StepObject(GameObject* object, vur::ziz::WorldContainer* world, double stepSeconds) {
    if (Core::CurrentGame() != 0 || !object || !object->animation.aiEnabled ||
        !(object->flagWord & vur::ziz::ObjectFlags::Behaviour))
        return;
    const bool playback = RewindPlayback();
    for (C::Modifier* m : object->modifiers)
        if (SwitchedOn(m))
            StepChain(*C::PayloadAs<Deformation>(*m), *object, world, stepSeconds, playback);
}

// Applies the same object and modifier tests as StepObject but stops at the first match; Deform
// uses it to decide whether a mesh copy is needed at all.
C::Modifier* FindActive(const GameObject* object) {
    if (Core::CurrentGame() != 0 || !object || !object->animation.aiEnabled ||
        !(object->flagWord & vur::ziz::ObjectFlags::Behaviour))
        return nullptr;
    for (C::Modifier* m : object->modifiers)
        if (SwitchedOn(m))
            return m;
    return nullptr;
}

} // namespace Engine::World::ChainDeformation
