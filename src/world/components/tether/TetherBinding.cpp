// Binding a tether's points to bones or objects, the re-binding after object resets and script requests,
// anchoring the owner to a child of another object, resolving the ellipsoid colliders to objects, and the
// objects the frame's object pass updates before the owner.
#include "animation/sets/AnimationSet.h"
#include "core/AppState.h"
#include "render/ObjectVisual.h"
#include "resources/GraphicObjects.h"
#include "world/components/framework/Modifier.h"
#include "world/components/tether/Tether.h"
#include "world/components/tether/TetherObjects.h"
#include "world/hierarchy/AttachedFlag.h"

#include <algorithm>
#include <cstdint>

namespace Engine::World::Components {

namespace T = TetherObjects;
using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

namespace {

// Counts an entry as there when it is non-null and the low two bits of its address are not 01, so
// 5 is refused and 8 passes. Only the address is looked at, which lets the callers test an entry
// before they read through it.
bool Present(const GameObject* child) {
    return child && (reinterpret_cast<std::uintptr_t>(child) & 3) != 1;
}

void ClearPointState(Tether::Point& point) {
    point.object.reset();
    point.active = 0;
}

// The point's object and bone by the chosen mode.
void BindPoint(Tether::Point& point, bool objectMode, GameObject* context, GameObject& owner,
               GameObject* skeleton) {
    point.objectMode = objectMode ? 1 : 0;
    if (objectMode) {
        // A context's part list wins over the owner's child objects, and point.index is a place in
        // whichever list was taken.
        const std::vector<GameObject*>& list =
            context ? context->animation.partList.parts : owner.childObjects;
        // The bound is tested before the entry is read. An index past the end or an absent entry
        // gives a null object, which BindTetherPoints then leaves inactive; point.bone keeps its
        // old value in this mode.
        point.object =
            point.index < list.size() && Present(list[point.index]) ? T::Share(list[point.index]) : nullptr;
        return;
    }
    point.object = T::Share(skeleton);
    // When the bones belong to another live object, the owner's index list translates its own
    // numbering into that skeleton's. With childBoneIndices {5, 7, 9}, index 2 becomes bone 9,
    // while index 3 lies past the list and stays 3.
    const bool remapped = T::Live(owner.childrenOwner) && point.index < owner.childBoneIndices.size();
    point.bone = remapped ? owner.childBoneIndices[point.index] : point.index;
}

// Does nothing unless both the anchor and the owner are live. The attachment is prepared only for
// an owner not attached yet, so an existing one keeps its state.
void AnchorOwner(Tether& payload, bool rebinding) {
    GameObject* anchor = TetherAnchor(payload);
    GameObject* owner = T::Live(payload.owner);
    if (!anchor || !owner)
        return;
    if (!vur::ziz::IsAttached(*owner))
        owner->PrepareAttachment(0xFFFFFFFFu); // flags 0x401000, identity local, no parents, listed
    payload.noParentCarry = 1;
    GameObject* child = anchor->FindChildBySlot(static_cast<std::uint8_t>(payload.anchorSlot));
    owner->attachParent = child;
    if (rebinding)
        owner->parent = child;
}

// Gives the top point and its partner opposite pinned and paired flags. RebindTether calls it with
// false to release the old pair before it gathers the paired points, then with true for the newly
// chosen top.
void MarkTopPair(Tether& payload, bool pinned) {
    const std::size_t n = payload.points.size();
    if (payload.topIndex >= n)
        return;
    auto mark = [&](Tether::Point& point) {
        point.pinned = pinned ? 1 : 0;
        point.paired = pinned ? 0 : 1;
        point.keepApart = 0;
        point.movedByPartner = 0;
    };
    Tether::Point& top = payload.points[payload.topIndex];
    mark(top);
    // A negative partner means none and has to be ruled out before the cast to an unsigned index.
    if (top.partner >= 0 && static_cast<std::size_t>(top.partner) < n)
        mark(payload.points[static_cast<std::size_t>(top.partner)]);
}

// A shown owner attached by its hierarchy whose visual is a skinned mesh and whose bones are its own
// takes its bones back to the skeleton's rest: each bone a pure translation by the negated offset the
// skeleton keeps for it.
void ResetSkinnedBones(GameObject& owner) {
    if (!(owner.flagWord & Flags::Visual) || !owner.hierarchyFlag || (owner.flagWord & Flags::ChildObjects) ||
        !owner.visual || !owner.visual->graphicTree ||
        owner.visual->graphicTree->type != Resource::GraphicMesh)
        return;
    const auto* mesh = static_cast<const Resource::MeshRecord*>(owner.visual->graphicTree);
    if (!mesh->bones)
        return;
    // The smaller of the two counts keeps both the mesh's bone list and the owner's transforms
    // within bounds.
    const std::size_t count = std::min(mesh->bones->bones.size(), T::BoneCount(owner));
    for (std::size_t i = 0; i < count; ++i) {
        TransformValue& bone = owner.childTransforms[i];
        // Starting from identity drops any rotation or scale left in the bone. A kept offset of
        // (0, 0, 2) then ends as a translation of (0, 0, -2).
        bone.matrix = Math::Transform::Value::Identity();
        bone.matrix.SetTranslation(-mesh->bones->bones[i].transform.Translation());
        bone.flags = {1, 0, 0};
    }
}

} // namespace

// A handle, once set, decides alone: if its object is gone the result is null, with no fallback to
// payload.anchor.
GameObject* TetherAnchor(const Tether& payload) {
    if (payload.anchorHandle)
        return T::Live(static_cast<const GameObject*>(payload.anchorHandle->object));
    return T::Live(payload.anchor);
}

// Clears the bound mark and every point before the first early return, so a missing owner or
// context cannot leave points holding objects from an earlier binding. The mark is set again only
// at the end.
void BindTetherPoints(Tether& payload, Modifier& modifier) {
    payload.bound = 0;
    payload.resetVelocities = 1;
    for (Tether::Point& point : payload.points)
        ClearPointState(point);
    GameObject* owner = T::Live(payload.owner);
    if (!owner)
        return;
    GameObject* context = T::Live(modifier.context);
    if (modifier.context && !context)
        return; // a named context object that is gone leaves every point unbound
    const bool objectMode = context || !owner->childObjects.empty();
    GameObject* skeleton = T::Live(owner->childrenOwner) ? owner->childrenOwner : owner;
    const int game = Core::CurrentGame();
    // With neither objects nor bones to bind to, the points stay cleared, yet the tether still
    // counts as bound.
    if (objectMode || T::BoneCount(*skeleton) > 0) {
        for (Tether::Point& point : payload.points) {
            BindPoint(point, objectMode, context, *owner, skeleton);
            // The position is asked for only once the object is known to be live. Without one the
            // object is let go again, so an active point has had a readable position at binding
            // time.
            const float* position = T::Live(point.object) ? TetherPointPosition(point) : nullptr;
            if (!position) {
                point.object.reset();
                continue;
            }
            point.active = 1;
            // Velocity is carried by the gap between previous and current position, so making them
            // equal starts the point at rest.
            point.previous = T::Load(position);
            point.acceleration = point.force = point.extraForce = {};
            if (game != 0)
                point.keepApart = 0;
        }
    }
    payload.bound = 1;
}

void RebindTether(Tether& payload, Modifier& modifier) {
    GameObject* owner = T::Live(payload.owner);
    if (!owner)
        return;
    BindTetherPoints(payload, modifier);
    const int game = Core::CurrentGame();
    // Taken once after binding and used twice below. The height sort reads positions without a
    // null check and therefore depends on it.
    const bool resolved = TetherPointsResolved(payload);
    if (game != 0 && resolved) {
        payload.pairedList.clear();
        // Releasing the old top pair first puts it among the paired points: with top 4 and partner
        // 5, both are flagged here and both enter the list built next.
        MarkTopPair(payload, false);
        for (std::size_t i = 0; i < payload.points.size(); ++i)
            if (payload.points[i].paired)
                payload.pairedList.push_back(static_cast<std::uint32_t>(i));
        if (!payload.pairedList.empty())
            payload.hasPairedPoints = 1;
    }
    payload.noiseOffset[0] = payload.noiseOffset[1] = 0.0f;
    payload.smoothedStep = 1.0f / 30.0f;
    if (game != 2)
        payload.stepSmoothing = 0.5f;
    ResetSkinnedBones(*owner);
    if (game == 0)
        return;
    if (payload.hasPartnerIndices && resolved) {
        auto height = [&](std::uint32_t i) { return TetherPointPosition(payload.points[i])[2]; };
        // Sorts upwards by the third coordinate, so the last entry is the highest; equal heights
        // keep their index order. Points 3, 4 and 7 at heights 1.0, 2.5 and 2.5 stay in that
        // order, and 7 becomes the top.
        std::stable_sort(payload.pairedList.begin(), payload.pairedList.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return height(a) < height(b); });
        for (std::uint32_t i : payload.pairedList) {
            payload.points[i].restHeight = height(i);
            payload.points[i].pinned = 0;
        }
        payload.nextGather = TetherNoIndex;
        payload.swingSpeed = payload.startSpeed;
        payload.swingAngle = 0.0f;
        payload.swingProgress = 0.0f;
        payload.pulledLength = 0.0f;
        if (!payload.pairedList.empty()) {
            // Has to follow the loop above, which unpins every listed point. The new top stays in
            // pairedList although its paired flag is cleared.
            payload.topIndex = payload.pairedList.back();
            MarkTopPair(payload, true);
        }
    }
    if (TetherAnchor(payload)) {
        AnchorOwner(payload, true);
        payload.refreshPreviousOwner = 1;
        ResolveTetherColliders(payload, true);
    }
    // Comes after the anchor block because that block still needs the anchor. It acts once per
    // request: it clears the request flag, undoes the noParentCarry that AnchorOwner set and drops
    // both anchor references.
    if (payload.scriptAnchored) {
        owner->SetAttachmentState(-1);
        payload.scriptAnchored = 0;
        payload.noParentCarry = 0;
        payload.anchorHandle.reset();
        payload.anchor.reset();
    }
}

// Sets the owner's attachParent but leaves its parent as it is; only a rebind changes both.
void AnchorTetherOwner(Tether& payload) {
    AnchorOwner(payload, false);
}

// Looks up each collider's object among the anchor's parts by slot. Without an anchor the
// colliders keep what they hold; without force, those with a live object are passed over.
void ResolveTetherColliders(Tether& payload, bool force) {
    GameObject* anchor = TetherAnchor(payload);
    if (!anchor)
        return;
    // Only an animated anchor supplies a slot map. When it is null the loop skips every collider,
    // even one with the catch-all slot 0xFF.
    const Engine::Animation::ChannelByteMap* layout =
        (anchor->flagWord & Flags::Animated) ? anchor->animation.playback.currentPartBinding : nullptr;
    const bool anyShown = Core::CurrentGame() != 0;
    for (Tether::Collider& collider : payload.colliders) {
        if (collider.slot == TetherNoIndex || (!force && T::Live(collider.object)) || !layout)
            continue;
        const std::uint8_t slot = static_cast<std::uint8_t>(collider.slot & 0xFFu);
        const std::vector<GameObject*>& children = anchor->animation.partList.parts;
        GameObject* match = nullptr;
        for (std::size_t i = 0; i < children.size() && !match; ++i) {
            GameObject* child = children[i];
            if (!Present(child))
                continue;
            // Outside game 0, slot 0xFF takes the first child that has a visual and is not
            // excluded. Otherwise the child's place in the part list is looked up in mapA, within
            // MapSize, and the first equal slot wins.
            if (slot == 0xFF && anyShown) {
                if ((child->flagWord & Flags::Visual) && !child->state.excluded)
                    match = child;
            } else if (i < Engine::Animation::ChannelByteMap::MapSize && layout->mapA[i] == slot) {
                match = child;
            }
        }
        collider.object = T::Live(match) ? T::Share(match) : nullptr;
    }
}

// Appends to the list without looking for duplicates, so an object that is both a collider and a
// contact can appear twice.
void CollectTetherDependencies(Tether& payload, ObjectRefList& objects) {
    SyncTetherPoints(payload, objects);
    GameObject* anchor = TetherAnchor(payload);
    if (anchor) {
        objects.push_back(T::Share(anchor));
        objects.push_back(T::Share(anchor->FindChildBySlot(static_cast<std::uint8_t>(payload.anchorSlot))));
    }
    for (const Tether::Collider& collider : payload.colliders) {
        if (T::Live(collider.object)) {
            // A collider with no live object is looked up by slot for this list only; the collider
            // itself is not changed, which is left to ResolveTetherColliders.
            objects.push_back(collider.object);
        } else if (collider.slot != TetherNoIndex && anchor) {
            GameObject* child = anchor->FindChildBySlot(static_cast<std::uint8_t>(collider.slot));
            if (T::Live(child))
                objects.push_back(T::Share(child));
        }
    }
    GameObject* owner = T::Live(payload.owner);
    if (payload.collideWithObjects && owner)
        for (GameObject* nearby : owner->contacts)
            if (nearby != owner && T::Live(nearby) && !nearby->collisionBytes.disabled)
                objects.push_back(T::Share(nearby));
}

} // namespace Engine::World::Components
