/*
 * Blends an object's fixed-step snapshots into the transform and bones to draw.
 * InterpolatedTransform yields the world transform, which RebaseOnInterpolated uses to carry other
 * transforms along, and InterpolatedBonePalette blends bone by bone into storage kept in the
 * object's history. Both blends take the clock's step fraction and fall back on live values, the
 * palette either as a whole, by returning an empty list, or for single bones.
 */
#include "render/VisualState.h"

#include "core/Clock.h"
#include "render/Interpolation.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <cstring>

namespace Engine::Render::VisualState {

namespace {

using vur::ziz::GameObject;

// Flag bytes and the 16 floats compared as bytes.
bool SameBits(const World::TransformValue& a, const World::TransformValue& b) {
    // Compared bytewise, so 0.0 and -0.0 differ while a NaN matches the same NaN.
    return a.flags == b.flags && std::memcmp(a.matrix.m, b.matrix.m, sizeof a.matrix.m) == 0;
}

} // namespace

std::uint32_t BoneCount(const GameObject& object) {
    if (!(object.flagWord & vur::ziz::ObjectFlags::Children))
        return 0;
    std::size_t count = 0;
    if (object.childrenOwner)
        count = object.childBoneIndices.size();
    else if (object.flagWord & vur::ziz::ObjectFlags::ChildObjects)
        count = std::min(object.childObjects.size(), object.childBoneIndices.size());
    else
        count = object.childTransforms.size();
    // Capped by childTransformCount: 20 bone indices with a count of 16 give 16 bones.
    return static_cast<std::uint32_t>(std::min<std::size_t>(count, object.childTransformCount));
}

World::TransformValue InterpolatedTransform(const GameObject& object) {
    const Interpolation::ObjectHistory& h = object.interpolation;
    const World::TransformValue& live = object.worldTransform;
    // With no relative token and both snapshots equal to the live value, the step fraction cannot
    // change the result, so the clock is not read.
    if (h.current.relativeToToken == 0 && SameBits(live, h.previous.worldTransform) &&
        SameBits(live, h.current.worldTransform))
        return live;
    const float a = Core::Clock::StepFraction();
    if (a >= 1.0f && World::SameMatrixAndFlags(live, h.current.worldTransform))
        return live;
    return Interpolation::CanInterpolate(object) ? Interpolation::InterpolatedWorldMatrix(object, a) : live;
}

World::TransformValue RebaseOnInterpolated(const GameObject& object, const World::TransformValue& t) {
    const World::TransformValue p = InterpolatedTransform(object);
    const World::TransformValue& live = object.worldTransform;
    if (World::SameMatrixAndFlags(t, live))
        return p;
    if (World::SameMatrixAndFlags(p, live))
        return t;
    Math::Matrix4 inverse;
    if (!Math::TryInvertMatrix4(inverse, Interpolation::ExpandTransform(live)))
        return t;
    Math::Matrix4 product;
    // The live transform's inverse cancels it out of t and leaves the offset to apply to p. For
    // pure translations, live at x = 10, p at 9 and t at 12 give 11.
    Math::Multiply4x4(product, Interpolation::ExpandTransform(p), inverse);
    Math::Multiply4x4(product, product, Interpolation::ExpandTransform(t));
    return Interpolation::FromMatrix4(product);
}

const std::vector<Interpolation::PaletteEntry>& InterpolatedBonePalette(const GameObject& object) {
    static const std::vector<Interpolation::PaletteEntry> none;
    const std::uint32_t bones = BoneCount(object);
    if (bones == 0 || !Interpolation::CanInterpolate(object))
        return none;
    // The palette and its caches are render scratch kept with the object.
    Interpolation::ObjectHistory& h = const_cast<GameObject&>(object).interpolation;
    // Bones are paired by index, so both snapshots must have today's bone count and pose source;
    // otherwise unrelated bones would be blended.
    if (h.current.bones.size() != bones || h.previous.bones.size() != bones ||
        !(h.previous.poseSource == h.current.poseSource) ||
        !(h.current.poseSource == Interpolation::PoseSourceOf(object)))
        return none;
    h.palette.resize(bones);
    h.boneCaches.resize(bones);
    const float a = Core::Clock::StepFraction();
    Interpolation::TokenMemo memo{&object, Interpolation::CachedTokenOf(object)};
    for (std::uint32_t i = 0; i < bones; ++i) {
        const Interpolation::BoneSnapshot live = Interpolation::CaptureBone(object, i, memo);
        const Interpolation::BoneSnapshot& c = h.current.bones[i];
        const Interpolation::BoneSnapshot& p = h.previous.bones[i];
        Interpolation::PaletteEntry& entry = h.palette[i];
        // A bone is blended only if its token and index agree in both snapshots and live, and its
        // live transform still equals the current snapshot. One changed since that snapshot is
        // drawn live.
        if (c.valid && live.valid && p.valid && live.token == c.token && live.token == p.token &&
            live.index == c.index && live.index == p.index &&
            World::SameMatrixAndFlags(c.transform, live.transform)) {
            Interpolation::BlendTransforms(entry.transform, p.transform, live.transform, a, &h.boneCaches[i]);
            entry.filled = 1;
        } else {
            entry.transform = live.transform;
            entry.filled = live.valid;
        }
    }
    return h.palette;
}

} // namespace Engine::Render::VisualState
