// The per-step sampling of trails: every bone's position and side axis at the step's end (in the owner's
// space for an own-space trail, in the world otherwise), interpolated from the last step's samples for
// each 1/30 s tick that falls in the step.
#include "animation/objects/Skinning.h"
#include "world/components/framework/Modifier.h"
#include "world/components/trails/Trail.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <cmath>

namespace Engine::World::Components {
namespace {

constexpr double Tick = 1.0 / 30.0;
constexpr double TickEpsilon = 1e-9;
constexpr double TimeJump = 1e-6;

// The bone row that gives the side axis in each mode; -1 for none.
int AxisRowOf(std::int32_t mode) {
    switch (mode) {
    case 2:
    case 4:
        return 0;
    case 1:
    case 5:
        return 1;
    case 0:
    case 6:
        return 2;
    default:
        return -1;
    }
}

TrailSample SampleBone(const Trail& trail, const vur::ziz::GameObject& owner, const TrailBone& bone) {
    TransformValue scratch;
    const Animation::Skinning::BoneLookup found =
        Animation::Skinning::BoneMatrix(&owner, static_cast<std::uint32_t>(bone.boneIndex), scratch);
    const Math::Transform::Value m =
        found.transform ? found.transform->matrix : Math::Transform::Value::Identity();
    const int row = AxisRowOf(trail.mode);
    TrailSample sample;
    // An own-space trail keeps its points in the owner's space: its draw item carries the owner's world
    // transform. A world-space trail's points are placed in the world here.
    if (trail.ownSpace) {
        sample.position = m.Translation() + trail.pointOffset;
        if (row >= 0)
            sample.axis = m.Axis(row);
        return sample;
    }
    const TransformValue& world = owner.worldTransform;
    Math::Transform::TransformPoint(sample.position, world.matrix, world.flags,
                                    m.Translation() + trail.pointOffset);
    if (row >= 0)
        Math::Transform::RotateScaleVector(sample.axis, world.matrix, world.flags, m.Axis(row));
    return sample;
}

Math::Vec3 Lerp(const Math::Vec3& a, const Math::Vec3& b, float f) {
    return a + (b - a) * f;
}

void Refill(Trail& trail, const std::vector<TrailSample>& samples) {
    ResetTrail(trail);
    trail.rings.assign(trail.bones.size(), TrailRing{});
    trail.previous = samples;
    for (std::size_t i = 0; i < trail.bones.size(); ++i) {
        const TrailSample& s = samples[i];
        const TrailEdge edge = ComputeTrailEdge(trail, s, {s.position, s.position}, trail.bones[i].width);
        trail.rings[i].fill(edge);
    }
    trail.valid = 1;
}

void Advance(Trail& trail, const std::vector<TrailSample>& samples, double dt) {
    trail.accumulator += dt;
    while (trail.accumulator + TickEpsilon >= Tick) {
        const float f = static_cast<float>(std::clamp((dt - trail.accumulator + Tick) / dt, 0.0, 1.0));
        trail.segmentTimer += Tick;
        if (trail.segmentTimer + TickEpsilon >= static_cast<double>(trail.segmentInterval))
            trail.segmentTimer = 0.0; // a new slot is taken
        else
            trail.head = (trail.head - 1) & (TrailSlots - 1); // the newest slot follows the bone again
        const std::uint32_t before = (trail.head - 1) & (TrailSlots - 1);
        for (std::size_t i = 0; i < trail.bones.size(); ++i) {
            const TrailSample& from = trail.previous[i];
            const TrailSample s{Lerp(from.position, samples[i].position, f),
                                Lerp(from.axis, samples[i].axis, f)};
            trail.rings[i][trail.head] =
                ComputeTrailEdge(trail, s, trail.rings[i][before], trail.bones[i].width);
        }
        trail.head = (trail.head + 1) & (TrailSlots - 1);
        trail.accumulator -= Tick;
        if (std::fabs(trail.accumulator) < TickEpsilon)
            trail.accumulator = 0.0;
    }
}

} // namespace

TrailEdge ComputeTrailEdge(const Trail& trail, const TrailSample& s, const TrailEdge& previous, float width) {
    Math::Vec3 side = s.axis;
    if (trail.mode >= 4 && trail.mode <= 6) {
        const Math::Vec3 reference = trail.centred ? (previous.a + previous.b) * 0.5f : previous.a;
        side = Math::Normalize3(Math::Cross(s.axis, s.position - reference));
    }
    const float lo = trail.centred ? -width / 2.0f : 0.0f;
    const float hi = trail.centred ? width / 2.0f : width;
    return {s.position + side * lo, s.position + side * hi};
}

void UpdateTrails(vur::ziz::GameObject* object, double dt, double t, bool alternateMode) {
    if (!object || !object->animation.aiEnabled || object->state.excluded)
        return;
    const double start = t - dt;
    // One scratch list for every trail of every step: it keeps its room, so a step allocates nothing.
    thread_local std::vector<TrailSample> samples;
    for (Modifier* m : object->modifiers) {
        Trail* trail = m && m->kind == TrailKind ? PayloadAs<Trail>(*m) : nullptr;
        if (!trail)
            continue;
        const bool on = (m->flags & ModifierActive) || (alternateMode && (m->flags & ModifierAlternatePass));
        if ((m->flags & ModifierSuspended) || !on) {
            ResetTrail(*trail);
            continue;
        }
        if (!trail->owner || trail->bones.empty() || dt == 0.0 || !std::isfinite(dt) || !std::isfinite(t))
            continue;
        samples.clear();
        for (const TrailBone& bone : trail->bones)
            samples.push_back(SampleBone(*trail, *trail->owner, bone));
        if (!trail->valid || trail->rings.size() != trail->bones.size() ||
            trail->previous.size() != trail->bones.size() || dt < 0.0 ||
            std::fabs(start - trail->lastTime) > TimeJump)
            Refill(*trail, samples);
        trail->lastTime = t;
        if (dt < 0.0)
            continue;
        Advance(*trail, samples, dt);
        trail->previous = samples;
    }
}

} // namespace Engine::World::Components
