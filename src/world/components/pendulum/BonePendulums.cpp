// Kind 33: bones of an object swinging on pendulums anchored at the object's world transform.
#include "world/components/pendulum/PendulumKinds.h"
#include "world/components/wind/Wind.h"
#include "world/objects/GameObject.h"

#include <cmath>

namespace Engine::World::Components {
namespace {

constexpr std::uint32_t BoneRecordsBit = vur::ziz::ObjectFlags::Children;
constexpr std::uint32_t BoneObjectsBit = vur::ziz::ObjectFlags::ChildObjects;

// The bone transforms are the object's own only with bone records and without bone objects.
bool OwnsBoneTransforms(const vur::ziz::GameObject& object) {
    return (object.flagWord & BoneRecordsBit) && !(object.flagWord & BoneObjectsBit);
}

// The index must lie below both the stored count and the vector's real size: with a count of 12
// and 10 stored transforms, index 11 is refused.
bool BoneInRange(const vur::ziz::GameObject& object, std::uint32_t index) {
    return index < object.childTransformCount && index < object.childTransforms.size();
}

// The bone keeps its classification word; matrix and flags are the value's.
void StoreBone(TransformValue& bone, const TransformValue& value) {
    SetMatrixAndFlags(bone, value);
}

} // namespace

void UpdateKind33(std::vector<BonePendulum>& elements, vur::ziz::GameObject& object, float dt,
                  bool rewinding) {
    // A zero, infinite or NaN step leaves the bones exactly as they are.
    if (dt == 0.0f || !std::isfinite(dt) || !OwnsBoneTransforms(object))
        return;
    // One copy of the anchor and its inverse serves the whole loop, so each bone goes to world
    // space and back through a matching pair.
    const TransformValue anchor = object.worldTransform;
    const TransformValue inverse = Inverse(anchor);
    Math::Vec3 wind;
    FX::Wind::ForceAt(object, wind);
    // Rewinding reverses the wind: a wind factor of 5 acts as -5.
    const float sign = rewinding ? -1.0f : 1.0f;
    for (BonePendulum& element : elements) {
        if (!BoneInRange(object, element.boneIndex))
            continue;
        TransformValue& bone = object.childTransforms[element.boneIndex];
        // The solver works on the bone in world space, while the object stores it relative to
        // itself.
        TransformValue boneWorld = Compose(bone, anchor);
        SolveTransformConstraint(element.constraint, boneWorld, element.restTransform, anchor,
                                 wind * (element.constraint.windFactor * sign), dt, rewinding);
        // The inverse takes the anchor out again; without it the anchor would be applied a second
        // time at the next step.
        StoreBone(bone, Compose(boneWorld, inverse));
    }
}

void RebindKind33(std::vector<BonePendulum>& elements, vur::ziz::GameObject& object) {
    if (!OwnsBoneTransforms(object))
        return;
    for (BonePendulum& element : elements) {
        if (!BoneInRange(object, element.boneIndex))
            continue;
        // The bone returns to its rest pose, and the pendulum is then started from that same pose
        // in world space, so the two agree when the next step begins.
        StoreBone(object.childTransforms[element.boneIndex], element.restTransform);
        InitTransformConstraint(element.constraint, Compose(element.restTransform, object.worldTransform),
                                element.restTransform, object.worldTransform);
    }
}

} // namespace Engine::World::Components
