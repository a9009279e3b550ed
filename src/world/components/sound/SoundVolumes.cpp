/*
 * Decides when an object's two sound lists play, from where the listener and player stand relative
 * to its volumes. Update gathers the positions and clock mode and hands them to Step, which tests
 * the volumes through Contains and Side and plays through a callback. What has already played is
 * kept in bits of the payload's mode word, so it carries over from one step to the next. A bit is
 * set only after the callback reports success, so a list that did not play is tried again on the
 * next step while the position still calls for it.
 */
#include "world/components/sound/SoundVolumes.h"

#include "ai/machine/ValueTypes.h"
#include "audio/session/Session.h"
#include "core/Clock.h"
#include "world/components/framework/Modifier.h"
#include "world/containers/WorldSession.h"
#include "world/objects/ObjectRegistry.h"

#include <vector>

namespace Engine::World::SoundVolumes {
namespace {

constexpr std::uint32_t ModifierSuspended = 0x10000000;

Math::Vec3 TriggerSphereCentre(const vur::ziz::GameObject& object, const Shape& shape) {
    Math::Vec3 centre;
    Math::Transform::TransformPoint(centre, object.worldTransform.matrix, object.worldTransform.flags,
                                    {shape.values[0], shape.values[1], shape.values[2]});
    return centre;
}

bool EitherInside(const std::optional<Math::Vec3>& a, const std::optional<Math::Vec3>& b,
                  const vur::ziz::GameObject& object, const Shape& shape) {
    return (a && Contains(*a, object, shape)) || (b && Contains(*b, object, shape));
}

} // namespace

// The box test moves the point into the object's space, so the box turns with the object, and its
// faces count as inside. The sphere test moves the centre to world space and is strict: with
// radius 5, a squared distance of 24 is inside and 25 is not.
bool Contains(const Math::Vec3& point, const vur::ziz::GameObject& object, const Shape& shape) {
    if (shape.shape == 1) {
        Math::Transform::Value inverse;
        Math::Transform::Flags flags;
        Math::Transform::Invert(object.worldTransform.matrix, object.worldTransform.flags, inverse, flags);
        Math::Vec3 local;
        Math::Transform::TransformPoint(local, inverse, flags, point);
        const float* v = shape.values;
        return v[3] <= local.x && local.x <= v[0] && v[4] <= local.y && local.y <= v[1] && v[5] <= local.z &&
               local.z <= v[2];
    }
    if (shape.shape == 2) {
        const Math::Vec3 d = point - TriggerSphereCentre(object, shape);
        return Math::Dot(d, d) < shape.values[6] * shape.values[6];
    }
    return false;
}

std::uint32_t Side(const Math::Vec3& point, const vur::ziz::GameObject& object, const Shape& shape,
                   const Math::Vec3& axis) {
    if (!Contains(point, object, shape))
        return 0;
    // A box is split at the object's origin, which need not be the middle of the box.
    const Math::Vec3 reference =
        shape.shape == 2 ? TriggerSphereCentre(object, shape) : object.worldTransform.matrix.Translation();
    // Only the sign matters, so the axis need not have unit length; a point exactly level with the
    // reference counts as back.
    return Math::Dot(point - reference, axis) > 0.0f ? CrossedToFront : CrossedToBack;
}

void Step(vur::ziz::GameObject& object, TriggerPayload& payload, const Math::Vec3& listener,
          const std::optional<Math::Vec3>& player, int clockMode, const std::function<bool(int)>& play) {
    std::uint32_t& flags = payload.mode;
    if (flags & CrossingMode) {
        if (!player)
            return;
        switch (Side(*player, object, payload.firstVolume, object.worldTransform.matrix.Axis(1))) {
        case CrossedToFront:
            if (!(flags & CrossedToFront) && play(0))
                flags = (flags & ~CrossedToBack) | CrossedToFront;
            break;
        case CrossedToBack:
            if (!(flags & CrossedToBack) && play(1))
                flags = (flags & ~CrossedToFront) | CrossedToBack;
            break;
        default:
            // Leaving the volume clears both bits, so the next entry plays again from either side.
            flags &= ~(CrossedToFront | CrossedToBack);
            break;
        }
        return;
    }
    // The bit selects which volume is tested: the first for entering, the second for leaving. If
    // the second is larger, moving about the edge of the first does not retrigger the sounds.
    if (flags & Inside) {
        if (!EitherInside(listener, player, object, payload.secondVolume) && play(1))
            flags &= ~Inside;
        return;
    }
    // These clock modes hold back only entering; the leave test above has already run.
    if (clockMode >= 3 && clockMode <= 5)
        return;
    if (EitherInside(listener, player, object, payload.firstVolume) && play(0))
        flags |= Inside;
}

void Update(vur::ziz::GameObject& object, const Components::Modifier& modifier, TriggerPayload& payload) {
    if (!Audio::Session::HasScheduler() || (modifier.flags & ModifierSuspended))
        return;
    // Without a listener position the world origin stands in and can itself lie inside a volume,
    // whereas a missing player is left out of the tests.
    const Math::Vec3 listener = Audio::Session::ListenerPosition().value_or(Math::Vec3{});
    std::optional<Math::Vec3> player;
    if (const vur::ziz::GameObject* p = Objects::LiveFromToken(AI::Designated.slot[0]))
        player = p->worldTransform.matrix.Translation();
    Step(object, payload, listener, player, Core::Clock::Data().stepMode,
         [&](int list) { return Audio::Session::PlaySoundList(&object, payload, list); });
}

} // namespace Engine::World::SoundVolumes
