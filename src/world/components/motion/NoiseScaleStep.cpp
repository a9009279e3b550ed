// Kind 26: the object's scale pulses with smooth noise between a minimum and a maximum. The noise scale
// stands in the world transform only while the object's later modifiers run; the end of the object's
// modifier pass keeps it as the modifier scale and puts the scale it replaced back.
#include "core/math/Noise1D.h"
#include "world/components/motion/MotionValues.h"
#include "world/components/motion/SimpleMotion.h"
#include "world/components/payloads/MotionPayloads.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <cmath>

namespace Engine::World::Components {
namespace {

// Where each axis reads the noise, so that the three axes do not pulse together.
constexpr float NoiseOffsets[3] = {6.11f, 22.0f, 16.34f};

Math::Vec3 ScaleOf(const TransformValue& transform) {
    return transform.flags.hasScale ? transform.matrix.Scale() : Math::Vec3{1.0f, 1.0f, 1.0f};
}

} // namespace

bool StepNoiseScale(ScaleFactors& payload, vur::ziz::GameObject& object, const World::StepParameters& step) {
    payload.applied = 0;
    float scale[3];
    for (int k = 0; k < 3; ++k) {
        const float position = step.clockSeconds * payload.frequency[k] + NoiseOffsets[k];
        const Math::NoiseSample noise = Math::Noise1D(position);
        if (!noise.valid)
            return false;
        scale[k] =
            payload.minimum[k] + (payload.maximum[k] - payload.minimum[k]) * (noise.value + 1.0f) / 2.0f;
        if (!std::isfinite(scale[k]))
            return false;
    }
    const Math::Vec3 previous = ScaleOf(object.worldTransform);
    payload.previousScale[0] = previous.x;
    payload.previousScale[1] = previous.y;
    payload.previousScale[2] = previous.z;
    payload.applied = 1;
    Math::Transform::SetScale(object.worldTransform.matrix, object.worldTransform.flags,
                              {scale[0], scale[1], scale[2]});
    if (!(vur::ziz::IsAttached(object) && object.attachParent && !Objects::IsLive(object.attachParent)))
        object.UpdateLocalFromWorld();
    return true;
}

void StoreDisplayScale(vur::ziz::GameObject& object) {
    const Math::Vec3 scale = ScaleOf(object.worldTransform);
    object.displayScale[0] = scale.x;
    object.displayScale[1] = scale.y;
    object.displayScale[2] = scale.z;
    object.displayScaleSet = 1;
}

void RestoreNoiseScaleBase(ScaleFactors& payload, vur::ziz::GameObject& object, bool stepped) {
    if (stepped && payload.applied)
        Math::Transform::SetScale(
            object.worldTransform.matrix, object.worldTransform.flags,
            {payload.previousScale[0], payload.previousScale[1], payload.previousScale[2]});
    payload.applied = 0;
}

} // namespace Engine::World::Components
