// Orientation, placement and composition of the segment objects, the owner's bounds, the captured-pose
// blends, the pose motion, the retract and re-attaching.
#include "core/math/Quaternion.h"
#include "world/components/segmentchain/SegmentChain.h"
#include "world/components/segmentchain/SegmentObjects.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <cmath>

namespace Engine::World::SegmentChain {

using Math::Vec3;
using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

namespace {

// The transform a blend writes: the local transform of an attached object, else its world matrix.
TransformValue& PoseOf(GameObject& object) {
    return Objects::IsAttached(object) ? object.localTransform : object.worldTransform;
}

void CopyRows(GameObject& to, const GameObject& from) {
    for (int row = 0; row < 3; ++row)
        to.worldTransform.matrix.SetAxis(row, from.worldTransform.matrix.Axis(row));
    to.worldTransform.flags.hasRotation =
        (to.worldTransform.flags.hasRotation || from.worldTransform.flags.hasRotation) ? 1 : 0;
}

// The object takes the other's world matrix and flags; an attached one derives its local transform again.
void TakeWorld(GameObject& object, const GameObject& from) {
    SetMatrixAndFlags(object.worldTransform, from.worldTransform);
    if (Objects::IsAttached(object))
        object.UpdateLocalFromWorld();
}

} // namespace

void BlendTransform(TransformValue& out, const TransformValue& a, const TransformValue& b, float f) {
    Math::Transform::Value m = out.matrix;
    Math::SlerpRotation(m, a.matrix, b.matrix, f);
    const Vec3 ta = a.matrix.Translation();
    m.SetTranslation(ta + (b.matrix.Translation() - ta) * f);
    m.m[3][3] = 1.0f;
    out.matrix = m;
    out.flags.hasRotation = (a.flags.hasRotation || b.flags.hasRotation) ? 1 : 0;
    out.flags.hasTranslation = 1;
    out.flags.hasScale = 0;
}

void Controller::OrientSegments() {
    const std::size_t n = ActiveSegmentCount();
    if (n == 0 || !AllObjectsLive())
        return;
    GameObject* targetObject = Objects::Live(target);
    const GameObject& reference =
        (targetObject && (mode != ModeAnimated || splitIndex != -1)) ? *targetObject : *anchor;
    const Vec3 up = Objects::Row(reference, 1);
    oriented_.assign(n, 0);
    for (std::size_t j = 0; j < n; ++j) {
        Segment& segment = segments[j];
        if (segment.keepOrientation)
            continue;
        GameObject& object = *segment.object;
        if (segment.copyOrientation || (mode == ModeAnimated && static_cast<std::int64_t>(j) == splitIndex)) {
            CopyRows(object, reference);
            oriented_[j] = 1;
            continue;
        }
        // An inner segment points from its predecessor to its successor; the first and last stand
        // in for the neighbour they lack. With x positions 0, 1 and 3 the middle direction is 3 -
        // 0. A lone segment gets a zero direction this way and takes the reference's third row.
        const Vec3 before = Objects::Position(segments[j == 0 ? 0 : j - 1]);
        Vec3 h;
        if (j + 1 == n) {
            h = Objects::Position(object) - before;
            if (h.x == 0.0f && h.y == 0.0f && h.z == 0.0f)
                h = Objects::Row(reference, 2);
        } else {
            h = Objects::Position(segments[j + 1]) - before;
        }
        if (h.x == 0.0f && h.y == 0.0f && h.z == 0.0f)
            continue;
        // z runs along the chain, x is up cross z and y is z cross x, which makes right-angled
        // rows. The mark is set only when PutRows reports success, so the pass below can fill in
        // the others.
        const Vec3 z = Math::Normalize3(h);
        const Vec3 x = Math::Normalize3(Math::Cross(up, z));
        if (Objects::PutRows(object, x, Math::Cross(z, x), z))
            oriented_[j] = 1;
    }
    // Runs from the tail to the root, so that a run of unmarked segments takes the rows of the
    // nearest marked one after it: with marks 0, 0, 1, segment 1 copies from 2 and then 0 from 1.
    // The early return for n == 0 keeps n - 1 from wrapping.
    for (std::size_t i = n - 1; i >= 1; --i) {
        if (oriented_[i - 1])
            continue;
        CopyRows(*segments[i - 1].object, *segments[i].object);
    }
}

void Controller::PlaceSegments(bool rootOnAnchor) {
    GameObject* ownerObject = Objects::Live(owner);
    GameObject* anchorObject = Objects::Live(anchor);
    if (!ownerObject || !(ownerObject->flagWord & Flags::Animated) || !anchorObject || !AllObjectsLive())
        return;
    if (rootOnAnchor)
        Objects::Put(segments[0], Objects::Position(*anchorObject));
    for (Segment& segment : segments) {
        GameObject& object = *segment.object;
        if (Objects::IsAttached(object))
            object.UpdateLocalFromWorld();
        object.RememberTransformSource();
    }
}

void Controller::UpdateAttachedSegments() {
    if (!AllObjectsLive())
        return;
    // m carries the world transform of the element just passed, starting with the owner. An
    // attached segment's world transform is its local one combined with m; an unattached one keeps
    // its own and becomes the base for the next. The walk must therefore go from root to tail.
    TransformValue m = owner->worldTransform;
    for (Segment& segment : segments) {
        GameObject& object = *segment.object;
        if (Objects::IsAttached(object) && object.attachParent) {
            Math::Transform::MultiplyCopies(object.worldTransform.flags, object.worldTransform.matrix,
                                            object.localTransform.matrix, object.localTransform.flags,
                                            m.matrix, m.flags);
        }
        m = object.worldTransform;
    }
}

void Controller::UpdateOwnerBounds() {
    if (!AllObjectsLive())
        return;
    const Vec3 origin = Objects::Position(*owner);
    Vec3 low = Objects::Position(segments[0]);
    Vec3 high = low;
    auto take = [&](const Vec3& p) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    };
    for (const Segment& segment : segments) {
        take(Objects::Position(segment));
        take(segment.previous);
    }
    // The box is relative to the owner's position but keeps the world axes, since no rotation is
    // undone: an owner at x 10 with points from 8 to 13 gets -2 to 3.
    low = low - origin;
    high = high - origin;
    const float box[6] = {low.x, low.y, low.z, high.x, high.y, high.z};
    std::copy(box, box + 6, owner->bounds.working);
    std::copy(box, box + 6, owner->bounds.loaded);
}

void Controller::CaptureSnapshot(std::vector<TransformValue>& out) const {
    out.clear();
    if (!AllObjectsLive())
        return;
    out.reserve(segments.size() + 1);
    for (const Segment& segment : segments)
        out.push_back(PoseOf(*segment.object));
    // The owner goes last, at index segments.size(); both blend steps demand this extra entry and
    // give up on any other size. PoseOf picks local or world at capture and again at the blend, so
    // a segment's attachment must not change in between.
    out.push_back(owner->worldTransform);
}

void Controller::StepAnimated(float dt) {
    const std::size_t n = segments.size();
    if (!AllObjectsLive() || snapshotA.size() != n + 1 || snapshotB.size() != n + 1)
        return;
    // The blend looks one step ahead of progress without storing the result. A value past either
    // end becomes 1, the end pose: 0.9 + 0.1 * 2 = 1.1 gives 1.
    float t = progress + dt * progressRate;
    if (t >= 1.0f || t < 0.0f)
        t = 1.0f;
    // The owner is blended first because the anchor may be the owner, as ReadSection sets it, and
    // the root must then take the blended pose.
    BlendTransform(owner->worldTransform, snapshotA[n], snapshotB[n], t);
    TakeWorld(*segments[0].object, *anchor);
    for (std::size_t i = 1; i < n; ++i) {
        Segment& segment = segments[i];
        if (!segment.blended)
            continue;
        segment.previous = Objects::Position(segment);
        BlendTransform(PoseOf(*segment.object), snapshotA[i], snapshotB[i], t);
    }
    UpdateAttachedSegments();
}

void Controller::StepSnapshotBlend() {
    const std::size_t n = segments.size();
    if (!AllObjectsLive() || snapshotA.size() != n + 1 || snapshotB.size() != n + 1)
        return;
    // With uniformBlend the segments share progress as their factor, otherwise each uses its own
    // weight. The owner is not moved, though its snapshot entry must be present.
    for (std::size_t i = 0; i < n; ++i) {
        Segment& segment = segments[i];
        segment.previous = Objects::Position(segment);
        BlendTransform(PoseOf(*segment.object), snapshotA[i], snapshotB[i],
                       uniformBlend ? progress : segment.weight);
    }
    UpdateAttachedSegments();
}

void Controller::StepPose() {
    if (!AllObjectsLive())
        return;
    const GameObject& anchorObject = *anchor;
    GameObject& root = *segments[0].object;
    const Vec3 anchorRow0 = Objects::Row(anchorObject, 0);
    Vec3 p0 = Objects::Position(anchorObject);
    if (anchorOffset)
        p0 = p0 + anchorRow0 * 0.1f;
    Objects::Put(root, p0);
    // When the anchor's first row has a positive z, the root's third row is that row flattened to
    // z 0. Otherwise it is the row itself, and negating the anchor's third row keeps the basis
    // right-handed.
    if (anchorRow0.z > 0.0f) {
        const Vec3 z = Math::Normalize3({anchorRow0.x, anchorRow0.y, 0.0f});
        const Vec3 x = Math::Normalize3(Math::Cross(Objects::Row(root, 1), z));
        Objects::PutRows(root, x, Math::Cross(z, x), z);
    } else {
        Objects::PutRows(root, -Objects::Row(anchorObject, 2), Objects::Row(anchorObject, 1), anchorRow0);
    }
    Vec3 joint = Objects::Row(root, 2);
    float b = straightenAmount;
    const std::size_t n = ActiveSegmentCount();
    for (std::size_t i = 1; i < n; ++i) {
        Segment& segment = segments[i];
        const Vec3 from = Objects::Position(segments[i - 1]);
        const Vec3 here = Objects::Position(segment);
        segment.previous = here;
        const Vec3 g = here - from;
        const Vec3 r = Math::Normalize3(joint) * restLength;
        Vec3 turned;
        Math::RotateTowards(turned, g, r, b + segment.weight + bendOffset);
        // The clamp keeps b + bendOffset from falling below 0 as the step is added link by link.
        // With bendOffset 0.1, b 0.3 and step -0.25, b goes to 0.05 and then to -0.1 in place of
        // -0.2.
        b = std::max(-bendOffset, b + straightenStep);
        const float spacing = 0.98f * restLength + 0.02f * Math::Length3(g);
        Objects::Put(segment, from + Math::Normalize3(turned) * spacing);
        if (state.collisions && CastSegment(i)) {
            const Vec3 normal = segment.hitNormal;
            const Vec3 hitPoint = segment.hitPoint;
            // Looks for the point on the hit plane that lies restLength from the previous segment,
            // towards the hit. With restLength 5 and height k 3 it is sqrt(25 - 9) = 4 from the
            // foot. When the plane is out of reach, room is not positive and the link goes
            // straight at the hit point.
            const float k = Math::Dot(from - hitPoint, normal);
            const Vec3 foot = from - normal * k;
            const float room = restLength * restLength - k * k;
            const Vec3 p = room <= 0.0f ? from + Math::Normalize3(hitPoint - from) * restLength
                                        : foot + Math::Normalize3(hitPoint - foot) * std::sqrt(room);
            segment.previous = p;
            Objects::Put(segment, p + normal * 0.03f);
        }
        joint = Objects::Position(segment) - from;
    }
}

void Controller::StepRetract(float dt) {
    UpdateDrag(dt);
    AddGravity();
    Integrate(dt);
    SolveLengthsRepeatedly();
    if (!AllObjectsLive())
        return;
    const std::size_t n = segments.size();
    TakeWorld(*segments[0].object, *anchor);
    // The root starts the held state, which then spreads along the chain. As the loop below runs
    // from the tail, a segment sees its predecessor's flag from before this pass, so the pass
    // extends the held run from the root by at most one link.
    segments[0].held = 1;
    recorded_.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        recorded_[i] = Objects::Position(segments[i]);
    const float s = dt * progressRate;
    float sum = 0.0f;
    bool in = n == 1;
    for (std::size_t i = n - 1; i >= 1; --i) {
        Segment& segment = segments[i];
        Segment& before = segments[i - 1];
        if (segment.held) {
            Objects::Put(segment, Objects::Position(before));
        } else {
            const Vec3 g = recorded_[i - 1] - recorded_[i];
            const float length = Math::Length3(g);
            // s is the distance a segment travels this step: a gap of 0.5 with s 0.2 shrinks to
            // 0.3. previous shifts by the same vector, so the difference between the two positions
            // is unchanged. A gap shorter than s closes fully.
            if (length >= s && length > 0.0f) {
                const Vec3 step = g * (s / length);
                Objects::Put(segment, Objects::Position(segment) + step);
                segment.previous = segment.previous + step;
            } else {
                Objects::Put(segment, Objects::Position(before));
                if (before.held) {
                    segment.held = 1;
                    segment.followAnchor = 1;
                    segment.keepOrientation = 1;
                }
            }
        }
        segment.lengthOverride = Math::Length3(Objects::Position(segment) - Objects::Position(before));
        sum += segment.lengthOverride;
        if (i == 1 && sum < 0.01f)
            in = true;
    }
    // Once the gaps add up to less than 0.01, or with a lone segment, the chain counts as pulled
    // in: progress goes to 1 and the segments still free are put on the root and held.
    if (in) {
        progress = 1.0f;
        const Vec3 p0 = Objects::Position(segments[0]);
        for (std::size_t i = 1; i < n; ++i) {
            Segment& segment = segments[i];
            if (segment.held)
                continue;
            segment.held = 1;
            segment.followAnchor = 1;
            segment.keepOrientation = 1;
            Objects::Put(segment, p0);
            segment.previous = Objects::Position(segment);
        }
    }
    OrientSegments();
    PlaceSegments(true);
}

void Controller::ReattachSegments() {
    if (!state.detached)
        return;
    // The parent links come back before PlaceSegments, which derives the local transforms from the
    // world ones, so segments after the root keep their place in the world.
    for (Segment& segment : segments)
        if (GameObject* object = Objects::Live(segment.object); object && Objects::IsAttached(*object))
            object->attachParent = Objects::Live(object->parent);
    PlaceSegments(true);
    state.detached = 0;
}

} // namespace Engine::World::SegmentChain
