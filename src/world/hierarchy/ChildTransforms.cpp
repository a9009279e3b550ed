// Child transforms: a part's transform relative to its owner, parts placed on their owner's child
// transforms, and objects that keep their placement relative to the object they follow.
#include "core/AppState.h"
#include "core/math/Matrix4.h"
#include "core/math/TransformProduct.h"
#include "world/hierarchy/AttachedFlag.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace vur::ziz {
namespace {

using Engine::World::Compose;
using Engine::World::Inverse;
using Engine::World::TransformValue;
namespace Objects = Engine::World::Objects;
namespace Transform = Engine::Math::Transform;

// Records which owner the object was placed on and the owner's world transform at that moment.
// ComposeTransformWith later measures the owner's movement from this record, so it must be taken
// after the object's own placement is settled.
[[gnu::always_inline]] inline void Follow(GameObject& object, PartOwner& owner) {
    object.follow.token = owner.Token();
    object.follow.transform.matrix = owner.Object().worldTransform.matrix;
    object.follow.transform.flags = owner.Object().worldTransform.flags;
}

// The position of the object in the first count entries of the owner's part list; count when absent.
std::size_t PartIndex(const GameObject& owner, const GameObject* object, std::size_t count) {
    const std::vector<GameObject*>& parts = owner.animation.partList.parts;
    // The clamp keeps the scan inside the list when the caller's count is larger than it. With
    // duplicates the lowest index wins.
    count = std::min(count, parts.size());
    for (std::size_t k = 0; k < count; ++k)
        if (parts[k] == object)
            return k;
    return count;
}

// The general inverse of a recorded transform, its per-axis scale separated from the rotation rows
// again (in steps of 0.0001) unless it is none on every axis.
TransformValue GeneralInverse(const TransformValue& recorded) {
    Engine::Math::Matrix4 expanded;
    // The scale is folded into the rows first, because the inversion works on a plain 4x4 matrix
    // and knows nothing of scale kept in the fourth components.
    Engine::Math::Transform::ToScaledMatrix4(expanded, recorded.matrix, recorded.flags);
    const Engine::Math::Matrix4 inverse = Engine::Math::InvertMatrix4(expanded);
    TransformValue out;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            out.matrix.m[i][k] = inverse.m[i][k];
    float scale[3];
    // Rounding removes the noise of the inversion: a row length of 0.50004 becomes 5000.4, then
    // 5000, then 0.5.
    for (int i = 0; i < 3; ++i)
        scale[i] = std::nearbyint(Engine::Math::Length3(out.matrix.Axis(i)) * 10000.0f) * 0.0001f;
    const auto all = [&](float value) {
        return std::fabs(scale[0] - value) <= 1e-4f && std::fabs(scale[1] - value) <= 1e-4f &&
               std::fabs(scale[2] - value) <= 1e-4f;
    };
    out.flags.hasScale = (all(1.0f) || all(0.0f)) ? 0 : 1;
    for (int i = 0; i < 3; ++i) {
        // Scaled rows are brought back to unit length, so a row of length 0.5 is multiplied by 2
        // and 0.5 goes into its fourth component. Unscaled rows keep 0 there.
        if (out.flags.hasScale)
            out.matrix.SetAxis(i, out.matrix.Axis(i) * (1.0f / scale[i]));
        out.matrix.m[i][3] = out.flags.hasScale ? scale[i] : 0.0f;
    }
    out.matrix.m[3][3] = 1.0f;
    out.flags.hasRotation = recorded.flags.hasRotation;
    const Engine::Math::Vec3 t = out.matrix.Translation();
    out.flags.hasTranslation = (t.x != 0.0f || t.y != 0.0f || t.z != 0.0f) ? 1 : 0;
    return out;
}

} // namespace

// Inverted on first use and kept, so many parts settled on one owner share one inversion. The kept
// value goes stale if the owner moves without a Forget.
const TransformValue& PartOwner::InverseWorld() {
    if (!hasInverse_) {
        inverse_ = Inverse(owner_.worldTransform);
        hasInverse_ = true;
    }
    return inverse_;
}

std::size_t PartOwner::PartIndex(const GameObject* part, std::size_t count) {
    const std::vector<GameObject*>& parts = owner_.animation.partList.parts;
    count = std::min(count, parts.size());
    // The first lookup scans the list, since sorting would not pay for a single query; later ones
    // use the sorted table. Counts above the table's capacity are scanned every time.
    if (count > MostSortedPlaces || lookups_++ == 0)
        return vur::ziz::PartIndex(owner_, part, count);
    // The table is rebuilt only when the clamped count changes, so the parts must not be reordered
    // while it is in use.
    if (placeCount_ != count) {
        for (std::size_t k = 0; k < count; ++k)
            places_[k] = {parts[k], static_cast<std::uint32_t>(k)};
        // Equal pointers are ordered by index so that the binary search lands on the first one, as
        // the scan does: for parts P, Q, P a lookup of P gives 0, not 2.
        std::sort(places_, places_ + count, [](const PartPlace& a, const PartPlace& b) {
            return std::less<const GameObject*>()(a.part, b.part) || (a.part == b.part && a.index < b.index);
        });
        placeCount_ = count;
    }
    const PartPlace* at =
        std::lower_bound(places_, places_ + count, part, [](const PartPlace& a, const GameObject* p) {
            return std::less<const GameObject*>()(a.part, p);
        });
    return at != places_ + count && at->part == part ? at->index : count;
}

std::uint32_t PartOwner::Token() {
    if (!hasToken_) {
        token_ = Objects::TokenOf(&owner_);
        hasToken_ = true;
    }
    return token_;
}

bool GameObject::ComputeChildTransform(GameObject* owner, TransformValue& out) {
    if (!owner)
        return false;
    PartOwner once(*owner);
    return ComputeChildTransform(once, out);
}

bool GameObject::ComputeChildTransform(PartOwner& partOwner, TransformValue& out) {
    GameObject* owner = &partOwner.Object();
    // The world transform was set elsewhere in this case, so the local one is derived from it
    // before the code below reads it.
    if (owner->bytes.partsFollow && state.ownTransform)
        UpdateLocalFromWorld();
    const TransformValue& own = IsAttached(*this) ? localTransform : worldTransform;
    // Results are written member by member, the products straight into their targets: copying a value just
    // built reads its flags back across several narrow stores, which the processor cannot forward.
    if (owner == attachParent) {
        out.matrix = own.matrix;
        out.classification = own.classification;
        out.flags = own.flags;
    } else if (!IsAttached(*this) || (owner->bytes.partsFollow && !attachParent)) {
        // The world transform is used here rather than own, which would be the local one for an
        // attached part without an attachParent.
        const TransformValue& inverse = partOwner.InverseWorld();
        Transform::Products::ProductInto(out.matrix, out.flags, worldTransform.matrix, worldTransform.flags,
                                         inverse.matrix, inverse.flags);
        out.classification = 0;
    } else {
        // The part hangs on another part of the same owner, whose entry in childTransforms is read
        // here, so that parent has to be settled earlier for the result to be current.
        const std::size_t k = partOwner.PartIndex(attachParent, owner->childTransformCount);
        if (k >= owner->childTransformCount || k >= owner->childTransforms.size())
            return false;
        // The child transform may be out itself: the product reads its inputs before it writes.
        const TransformValue& child = owner->childTransforms[k];
        Transform::Products::ProductInto(out.matrix, out.flags, own.matrix, own.flags, child.matrix,
                                         child.flags);
        out.classification = 0;
    }
    // The part keeps its world transform: out is filled, but neither the placement nor the follow
    // record changes.
    if (state.ownTransform)
        return true;
    // With translations only, an owner at x = 10 and a parent part's child transform of 3, a local
    // offset of 2 gives out = 5 and a world position of 15.
    Transform::Products::ProductInto(worldTransform.matrix, worldTransform.flags, out.matrix, out.flags,
                                     owner->worldTransform.matrix, owner->worldTransform.flags);
    Follow(*this, partOwner);
    if (this == owner)
        partOwner.Forget(); // a part list that holds its owner has just moved it
    return true;
}

void GameObject::FollowOwner(GameObject* owner, std::uint32_t index) {
    if (!owner)
        return;
    PartOwner once(*owner);
    FollowOwner(once, index);
}

void GameObject::FollowOwner(PartOwner& partOwner, std::uint32_t index) {
    GameObject* owner = &partOwner.Object();
    bytes.drawState = 255;
    // An object with several child transforms of its own takes the owner's placement whole, and
    // index is not used.
    if (childTransformCount > 1) {
        Engine::World::SetMatrixAndFlags(worldTransform, owner->worldTransform);
        Follow(*this, partOwner);
        return;
    }
    if (Engine::Core::CurrentGame() == 0)
        return;
    // The range tests must come before the call, which binds a reference to the entry and writes
    // the result straight into it.
    if (!state.hidden && index < owner->childTransformCount && index < owner->childTransforms.size() &&
        ComputeChildTransform(partOwner, owner->childTransforms[index]))
        return;
    // A zero token marks the object as following nothing, so ComposeTransformWith then returns its
    // world transform unchanged.
    follow.token = 0;
}

TransformValue GameObject::BoneWorldTransform() const {
    std::optional<PartOwner> once;
    return BoneWorldTransform(once);
}

TransformValue GameObject::BoneWorldTransform(std::optional<PartOwner>& followed) const {
    if (childTransformCount < 2 || state.ownTransform)
        return worldTransform;
    GameObject* owner = Objects::LiveFromToken(follow.token);
    if (!owner)
        return worldTransform;
    // The record is kept between calls while the owner stays the same, so that objects queried in
    // a row share its sorted table.
    if (!followed || &followed->Object() != owner)
        followed.emplace(*owner);
    const std::size_t k = followed->PartIndex(this, owner->ActiveBoneCount());
    if (k >= owner->childTransformCount || k >= owner->childTransforms.size())
        return worldTransform;
    return Compose(owner->childTransforms[k], owner->worldTransform);
}

TransformValue GameObject::ComposeTransformWith(const GameObject* other, const TransformValue& t) const {
    const TransformValue& recorded = follow.transform;
    // Without a matching follow record, or when t equals the recorded transform, the world
    // transform is returned as it is, which also spares an unmoved object the rounding of two
    // products.
    if ((childTransformCount <= 1 && state.ownTransform) || follow.token == 0 ||
        follow.token != Objects::TokenOf(other) ||
        (t.flags == recorded.flags && Engine::Math::MatricesEqual(t.matrix.m, recorded.matrix.m)))
        return worldTransform;
    // Takes the object out of the recorded placement and puts it into t: recorded at x = 10,
    // object at 13 and t at 15 give 3, then 18.
    return Compose(Compose(worldTransform, GeneralInverse(recorded)), t);
}

void GameObject::CopyTransformFrom(const GameObject* other) {
    if (!other)
        return;
    Engine::World::SetMatrixAndFlags(worldTransform, ComposeTransformWith(other, other->worldTransform));
    // The record moves on only after the new placement is composed from the old one. Left at 10 in
    // the example above, a second call would shift the object again, from 18 to 23.
    if (follow.token != 0 && follow.token == Objects::TokenOf(other)) {
        follow.transform.matrix = other->worldTransform.matrix;
        follow.transform.flags = other->worldTransform.flags;
    }
}

} // namespace vur::ziz
