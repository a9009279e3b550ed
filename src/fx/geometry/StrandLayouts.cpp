/*
 * Fills the strand list of a controller, each strand being a start, a direction and a reach.
 * BuildStrands checks the shape, refreshes the triangle frame when caps are on and picks a layout
 * by the mode word. The grid, wandering and disc layouts place their strands through PlaceStrand,
 * the list layout copies stored values, and the skinned layout blends points by the poses from
 * GatherBonePoses. Each layout stops at MaxStrands, and all but the disc rebuild their strands on
 * every successful call.
 */
#include "animation/objects/Skinning.h"
#include "core/math/Noise.h"
#include "fx/geometry/Strands.h"
#include "resources/GraphicObjects.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Engine::FX::EffectGeometry {
namespace {

using Math::Vec3;

enum LayoutWord : int { ModeWord = 0, RowsWord = 1, ColumnsWord = 2, ClockWord = 3, CountWord = 4 };

// A count word read as signed; a negative one is stored back as 0.
std::uint64_t CountWordOf(StrandParameters& p, int word) {
    // Without this a word of -1 would count as 4294967295 rows or strands.
    if (static_cast<std::int32_t>(p.parameters[word]) < 0)
        p.parameters[word] = 0;
    return p.parameters[word];
}

bool Animated(const StrandParameters& p, StrandOption option) {
    return p.optionFlags[option] != 0;
}

float ReachAmplitude(const StrandParameters& p) {
    return p.noise[0];
}
float ReachFrequency(const StrandParameters& p) {
    return p.noise[1];
}

float BaseReach(const StrandParameters& p) {
    return p.shape[0];
}

void GridStrands(StrandParameters& p, std::span<const Vec3> shape, float time, bool checker) {
    const std::uint64_t n = CountWordOf(p, RowsWord);
    const std::uint64_t m = CountWordOf(p, ColumnsWord);
    // A checker keeps every other cell, rounded up: 3 by 3 gives (9 + 1) / 2 = 5, from columns 1
    // and 3 in rows 1 and 3 and column 2 in row 2.
    const std::uint64_t total = checker ? (n * m + 1) / 2 : n * m;
    auto& strands = p.strands.strands;
    strands.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(total, MaxStrands)));
    for (std::uint64_t i = 1; i <= n && strands.size() < MaxStrands; ++i)
        for (std::uint64_t j = checker ? 2 - (i & 1) : 1; j <= m && strands.size() < MaxStrands;
             j += checker ? 2 : 1) {
            // Counting from 1 and dividing by n + 1 keeps strands off the borders before jitter:
            // three rows give 0.25, 0.5 and 0.75.
            const float u = static_cast<float>(i) / static_cast<float>(n + 1);
            const float v = static_cast<float>(j) / static_cast<float>(m + 1);
            Strand& s = strands.emplace_back();
            PlaceStrand(p, shape, time, u, v, u, v, s);
        }
}

void WanderingStrands(StrandParameters& p, std::span<const Vec3> shape, float time) {
    const std::uint64_t count = std::min<std::uint64_t>(CountWordOf(p, CountWord), MaxStrands);
    const auto c = static_cast<float>(static_cast<std::int32_t>(p.parameters[ClockWord]));
    auto& strands = p.strands.strands;
    strands.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t k = 0; k < count; ++k) {
        const auto kf = static_cast<float>(k);
        // The clock word is one noise coordinate and the strand index the other, so a strand
        // drifts as the clock changes while its neighbours follow other tracks. The four calls use
        // different factors and offsets to keep start and end coordinates apart.
        const float su = Math::Noise2D(c * 0.031416f, kf * 0.888f + 0.01f) + 0.5f;
        const float sv = Math::Noise2D(kf * 0.12345f + 0.01f, c * 0.00666f) + 0.5f;
        const float tu = Math::Noise2D(c * 0.031416f, kf * 0.0846f + 0.51f) + 0.5f;
        const float tv = Math::Noise2D(kf * 0.21354234f + 0.51f, c * 0.00666f) + 0.5f;
        Strand& s = strands.emplace_back();
        PlaceStrand(p, shape, time, su, sv, tu, tv, s);
    }
}

bool DiscStrands(StrandParameters& p, std::span<const Vec3> shape, float time) {
    auto& strands = p.strands.strands;
    // Until a rebuild is asked for, the earlier strands are reused, jitter included. Build clears
    // the byte once it has drawn from the new list.
    if (!p.strands.discRebuild)
        return !strands.empty();
    strands.clear();
    const std::uint64_t n = CountWordOf(p, RowsWord);
    const std::uint64_t m = CountWordOf(p, ColumnsWord);
    if (n == 0 || m == 0)
        return false;
    // The steps include both borders, so five rows give 0, 0.25, 0.5, 0.75 and 1. A single row
    // gets step 0, which avoids dividing by zero.
    const float du = n < 2 ? 0.0f : 1.0f / static_cast<float>(n - 1);
    const float dv = m < 2 ? 0.0f : 1.0f / static_cast<float>(m - 1);
    // Rejected lattice points add no strand, so the strand limit alone would not bound the loops
    // for huge counts; this counter does.
    std::uint64_t visits = 0;
    for (std::uint64_t i = 0; i < n && strands.size() < MaxStrands && visits < MaxDiscVisits; ++i)
        for (std::uint64_t j = 0; j < m && strands.size() < MaxStrands && visits < MaxDiscVisits;
             ++j, ++visits) {
            const float u = static_cast<float>(i) * du;
            const float v = static_cast<float>(j) * dv;
            // Keeps the disc of radius 0.5 around (0.5, 0.5), rim included. On a 3 by 3 lattice
            // the corners give 0.5 and are skipped, while the edge midpoints give exactly 0.25 and
            // stay, leaving five strands.
            if ((0.5f - u) * (0.5f - u) + (0.5f - v) * (0.5f - v) > 0.25f)
                continue;
            Strand& s = strands.emplace_back();
            PlaceStrand(p, shape, time, u, v, u, v, s);
        }
    return !strands.empty();
}

void ListStrands(StrandParameters& p, float time) {
    auto& strands = p.strands.strands;
    const std::size_t count = std::min(p.points.size(), MaxStrands);
    strands.reserve(count);
    const float a = ReachAmplitude(p);
    const float f = ReachFrequency(p);
    const bool animated = Animated(p, AnimatedReach);
    for (std::size_t k = 0; k < count; ++k) {
        float v[6];
        // The first three floats are the start and the last three the direction. The direction is
        // not normalised, so its length scales the reach.
        std::memcpy(v, p.points[k].values, sizeof v);
        Strand& s = strands.emplace_back();
        s.start = {v[0], v[1], v[2]};
        s.direction = {v[3], v[4], v[5]};
        s.reach = BaseReach(p);
        if (a != 0.0f) {
            // Without animation the noise is sampled at a fixed place and made positive, so a
            // positive amplitude only lengthens the strand. Animated noise keeps its sign and may
            // shorten it, down to 0.
            const float t = animated ? time : 1.0f;
            float r = Math::Noise2D(f * s.start.x * t, f * s.start.y * t);
            if (!animated)
                r = std::fabs(r);
            s.reach = std::max(a * r + BaseReach(p), 0.0f);
        }
    }
}

// The pointer's two low bits 01 mark a placeholder entry rather than an object.
bool TaggedPlaceholder(const vur::ziz::GameObject* entry) {
    return (reinterpret_cast<std::uintptr_t>(entry) & 3u) == 1u;
}

bool SkinnedStrands(const vur::ziz::GameObject& object, StrandParameters& p, const StrandSkin* skin,
                    float time, const vur::ziz::GameObject* second) {
    auto& strands = p.strands.strands;
    // A null skin or an empty point list empties the strands. The later failures leave the earlier
    // strands in place, but the false result stops Build before it makes quads from them.
    if (!skin || skin->points.empty()) {
        strands.clear();
        return false;
    }
    BonePoses poses;
    if (!GatherBonePoses(object, *skin, poses))
        return false;
    const vur::ziz::GameObject* target = nullptr;
    // A source index picks a child of the second object as the target; without an index, or
    // without a second object, only useTarget can supply one.
    if (p.sourceIndex && second) {
        const std::size_t slot = *p.sourceIndex;
        if (slot >= second->childObjects.size())
            return false;
        target = second->childObjects[slot];
        // This has to come before the target's transform is read, because a tagged entry does not
        // point to an object.
        if (TaggedPlaceholder(target))
            return false;
    } else if (p.useTarget) {
        target = second;
    }
    if (!target)
        return false;
    Vec3 aim = target->worldTransform.matrix.Translation();
    if (!Animated(p, FollowObject)) {
        const World::TransformValue& frame = (second ? second : &object)->worldTransform;
        // The copy keeps the input apart from aim, which the call writes.
        const Vec3 world = aim;
        Math::Transform::InverseTransformPoint(aim, frame.matrix, frame.flags, world);
    }
    strands.clear();
    const std::size_t count = std::min(skin->points.size(), MaxStrands);
    strands.reserve(count);
    for (std::size_t l = 0; l < count; ++l) {
        const SkinPoint& point = skin->points[l];
        Vec3 start{};
        for (int k = 0; k < 4; ++k) {
            // Weights are not rescaled after a skip, so those of the usable bones must add up to
            // 255 for a full blend.
            if (point.weights[k] == 0 || point.bones[k] >= BonePoseSlots)
                continue;
            Vec3 moved;
            const BonePose& pose = poses[point.bones[k]];
            Math::Transform::TransformPoint(moved, pose.value, pose.flags, point.point);
            // The factor is 1 / 255: weights of 128 and 127 become about 0.502 and 0.498.
            start = (start + (moved * static_cast<float>(point.weights[k]) * 0.003921569f));
        }
        Strand& s = strands.emplace_back();
        s.start = start;
        // The unit direction leads from the aim through the start, so the strand extends away from
        // the target.
        s.direction = Math::Normalize3((start - aim));
        // The index is at least 1, which selects the index branch of NoiseWidth: the reach noise
        // follows the place in the list and not the position.
        s.reach = NoiseWidth(p, time, start, static_cast<int>(l + 1), BaseReach(p));
    }
    return true;
}

} // namespace

// Needs at least three shape points, which BuildStrands checks first. The normal is the first edge
// crossed with the second, so swapping points 1 and 2 flips it.
void UpdateTriangleFrame(StrandParameters& p, std::span<const Vec3> shape) {
    const Vec3 e1 = (shape[1] - shape[0]);
    const Vec3 e2 = (shape[2] - shape[0]);
    const Vec3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    p.strands.frame = {Math::Normalize3(n), Math::Normalize3(e1), Math::Normalize3(e2)};
}

float NoiseWidth(const StrandParameters& p, float time, const Vec3& point, int index, float base) {
    const float a = ReachAmplitude(p);
    if (a == 0.0f)
        return base;
    const float f = ReachFrequency(p);
    const bool animated = Animated(p, AnimatedReach);
    float n = 0.0f;
    if (index < 0) {
        n = Math::Noise2D(f * point.x, f * point.y);
    } else {
        // The added constant keeps strands on different samples even at frequency 0, where index 1
        // gives 0.32412 * 2 = 0.64824. Time enters only in this branch.
        float t = (f + 0.32412f) * static_cast<float>(index + 1);
        if (animated)
            t *= time;
        n = Math::Noise1D(t);
    }
    n *= a;
    if (!animated)
        n = std::fabs(n);
    return std::max(n + base, 0.0f);
}

// Jitters the source and target coordinates separately, then takes the reach from the jittered
// source. The shape must hold seven points, as index 6 is read; point 3 is not used.
void PlaceStrand(const StrandParameters& p, std::span<const Vec3> shape, float time, float su, float sv,
                 float tu, float tv, Strand& out) {
    if (const float a = p.noise[2]; a != 0.0f) {
        const float t = Animated(p, AnimatedStartJitter) ? time : 1.0f;
        const float s = su * p.noise[3] * t;
        const float r = sv * p.noise[3] * t;
        // Both sample coordinates are computed before sv changes, so the shift of su does not
        // depend on the new sv.
        sv += Math::Noise2D(s, s) * a;
        su += Math::Noise2D(s, r) * a;
    }
    if (const float a = p.noise[4]; a != 0.0f) {
        const float t = Animated(p, AnimatedEndJitter) ? time : 1.0f;
        const float s = tu * p.noise[5] * t;
        const float r = tv * p.noise[5] * t;
        tv += Math::Noise2D(s, s) * a;
        tu += Math::Noise2D(s, r) * a;
    }
    out.reach = BaseReach(p);
    if (const float a = ReachAmplitude(p); a != 0.0f) {
        const float f = ReachFrequency(p);
        const float r = Animated(p, AnimatedReach) ? Math::Noise2D(f * su * time, f * sv * time)
                                                   : std::fabs(Math::Noise2D(f * su, f * sv));
        out.reach = std::max(r * a + BaseReach(p), 0.0f);
    }
    out.start = ((shape[0] + ((shape[1] - shape[0]) * su)) + ((shape[2] - shape[0]) * sv));
    const Vec3 end = ((shape[4] + ((shape[5] - shape[4]) * tu)) + ((shape[6] - shape[4]) * tv));
    // The direction is the whole gap to the target, not a unit vector, so a reach of 1 ends on the
    // target and 0.5 halfway.
    out.direction = (end - out.start);
}

bool GatherBonePoses(const vur::ziz::GameObject& object, const StrandSkin& skin, BonePoses& out) {
    // Slots that no bone fills keep the default pose, so the caller can read any slot in range.
    out.fill(BonePose{});
    if (!skin.bones)
        return false;
    for (const Resource::BoneTable::Bone& bone : skin.bones->bones) {
        if (bone.words.empty())
            continue;
        std::size_t slot = bone.id;
        // Only an index inside the table is mapped; past it, as for -1, the index stays.
        if (slot < skin.boneRemap.size() && skin.boneRemap[slot] != -1)
            slot = static_cast<std::uint32_t>(skin.boneRemap[slot]);
        // A remap entry of -2 turns into 4294967294 through the unsigned cast, so this one test
        // also drops negative entries.
        if (slot >= BonePoseSlots)
            continue;
        World::TransformValue scratch = World::TransformValue::Identity();
        // The pose is looked up by the bone's own id; the remapped index only chooses the slot.
        const Animation::Skinning::BoneLookup pose =
            Animation::Skinning::BoneMatrix(&object, bone.id, scratch);
        BonePose& target = out[slot];
        if (!pose.transform) {
            target = BonePose{};
            continue;
        }
        Math::Transform::MultiplyCopies(target.flags, target.value, bone.transform, bone.flags,
                                        pose.transform->matrix, pose.transform->flags);
    }
    return true;
}

bool BuildStrands(const vur::ziz::GameObject& object, StrandParameters& p, std::span<const Vec3> shape,
                  const StrandSkin* skin, float time, const vur::ziz::GameObject* second) {
    const std::uint32_t kind = p.parameters[ModeWord];
    const bool onTriangles =
        kind == GridLayout || kind == WanderingLayout || kind == DiscLayout || kind == CheckerLayout;
    // The target triangle ends at index 6, hence seven points.
    if (onTriangles && shape.size() < 7)
        return false;
    if (p.optionFlags[Caps]) {
        if (kind == SkinnedLayout) {
            // The skinned layout has no source triangle for a frame, so caps are switched off in
            // the parameters themselves and stay off for later calls.
            p.optionFlags[Caps] = 0;
        } else {
            if (shape.size() < 3)
                return false;
            UpdateTriangleFrame(p, shape);
        }
    }
    auto& strands = p.strands.strands;
    switch (kind) {
    case GridLayout:
    case CheckerLayout:
        strands.clear();
        GridStrands(p, shape, time, kind == CheckerLayout);
        break;
    case WanderingLayout:
        strands.clear();
        WanderingStrands(p, shape, time);
        break;
    case DiscLayout:
        // The disc returns directly because it decides itself whether to clear; clearing here
        // would lose the strands it reuses.
        return DiscStrands(p, shape, time);
    case ListLayout:
        strands.clear();
        ListStrands(p, time);
        break;
    case SkinnedLayout:
        if (!SkinnedStrands(object, p, skin, time, second))
            return false;
        break;
    default:
        strands.clear();
        break;
    }
    return !strands.empty();
}

} // namespace Engine::FX::EffectGeometry
