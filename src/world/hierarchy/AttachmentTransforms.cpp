// Attachment transforms: an attached object's world transform is its local transform times its parent's
// world transform, composed down whole chains of parents where the parent is a part object, and the
// local transform derived back from a world transform that something else set.
#include "world/hierarchy/AttachedFlag.h"
#include "world/hierarchy/ParentWalk.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <cmath>

namespace vur::ziz {
namespace {

using Engine::World::Compose;
using Engine::World::TransformValue;
namespace Objects = Engine::World::Objects;

// All three within tolerance of value.
bool ScalesNear(const Engine::Math::Transform::Value& m, float value, float tolerance) {
    return std::fabs(m.m[0][3] - value) <= tolerance && std::fabs(m.m[1][3] - value) <= tolerance &&
           std::fabs(m.m[2][3] - value) <= tolerance;
}

} // namespace

bool GameObject::UpdateAttachmentChain() {
    if (!Objects::IsLive(this) || !hierarchyFlag || !IsAttached(*this) || !attachParent)
        return false;
    Engine::World::ParentWalk walk;
    GameObject* current = this;
    for (;;) {
        if (!Objects::IsLive(current) || !walk.Visit(current))
            return false;
        if (!IsAttached(*current) || !current->attachParent)
            break;
        if (!current->hierarchyFlag)
            return false;
        current = Objects::LivePointer(current->attachParent);
    }
    // A = A x (local transform) for each link from the object up, then A x (the top's world transform);
    // the operands are copied so that the products leave the other objects' transforms as they are.
    const auto& chain = walk.Chain();
    Engine::Math::Transform::Value a = Engine::Math::Transform::Value::Identity();
    Engine::Math::Transform::Flags flags{worldTransform.flags.hasTranslation, 0, 0};
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const TransformValue& next =
            i + 1 < chain.size() ? chain[i]->localTransform : chain[i]->worldTransform;
        Engine::Math::Transform::Value operand = next.matrix;
        Engine::Math::Transform::Multiply(flags, a, a, flags, operand, next.flags);
    }
    worldTransform.matrix = a;
    worldTransform.flags = flags;
    return true;
}

void GameObject::UpdateAttachedTransform() {
    if (!Objects::IsLive(this) || !hierarchyFlag || !IsAttached(*this) || !Objects::IsLive(attachParent))
        return;
    if (attachParent->flagWord & ObjectFlags::PartObject)
        UpdateAttachmentChain();
    else
        Engine::World::SetMatrixAndFlags(worldTransform,
                                         Compose(localTransform, attachParent->worldTransform));
}

void GameObject::FollowParent() {
    if (!Objects::IsLive(this))
        return;
    const TransformValue* used = &worldTransform;
    if (IsAttached(*this) && parent) {
        if (!hierarchyFlag || !Objects::IsLive(parent))
            return;
        if (flagWord & ObjectFlags::InitialTransform)
            localTransform = initialTransform;
        Engine::World::SetMatrixAndFlags(worldTransform, Compose(localTransform, parent->worldTransform));
        used = &localTransform;
    } else if (IsAttached(*this) && !hierarchyFlag) {
        return;
    } else if (flagWord & ObjectFlags::InitialTransform) {
        worldTransform = initialTransform;
    }
    if (flagWord & ObjectFlags::Animated) {
        flagWord |= ObjectFlags::FollowsOffset;
        attachmentOffset = *used;
    }
}

void GameObject::ApplyLocalTransform() {
    Engine::Math::Transform::Flags flags;
    Engine::Math::Transform::Classify(flags, localTransform.matrix);
    if (!flags.hasScale)
        localTransform.matrix.m[0][3] = localTransform.matrix.m[1][3] = localTransform.matrix.m[2][3] = 0.0f;
    localTransform.flags = flags;
    UpdateAttachedTransform();
    if (flagWord & ObjectFlags::FollowsOffset)
        attachmentOffset = localTransform;
}

void GameObject::UpdateLocalFromWorld() {
    if (!IsAttached(*this) || !attachParent)
        return;
    TransformValue local = Compose(worldTransform, Engine::World::Inverse(attachParent->GlobalMatrix()));
    Engine::Math::Transform::Value& m = local.matrix;
    // A coarser tolerance than the other scale tests: a derived scale within 0.001 of none is noise.
    if (local.flags.hasScale && (ScalesNear(m, 1.0f, 0.001f) || ScalesNear(m, 0.0f, 0.001f))) {
        m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
        local.flags.hasScale = 0;
    }
    Engine::Math::Transform::Orthonormalize(m);
    local.classification = localTransform.classification;
    localTransform = local;
}

TransformValue GameObject::GlobalMatrix() const {
    // The parents are walked first and the product is formed from the top down, as local x (the
    // parent's global matrix); a parent met twice ends the walk, and the object before it counts as the
    // top with its world transform.
    Engine::World::ParentWalk walk;
    GameObject* current = const_cast<GameObject*>(this);
    walk.Visit(current);
    while (IsAttached(*current) && current->attachParent && walk.Visit(current->attachParent))
        current = current->attachParent;
    const auto& chain = walk.Chain();
    TransformValue global = chain.back()->worldTransform;
    for (std::size_t i = chain.size() - 1; i-- > 0;)
        global = Compose(chain[i]->localTransform, global);
    return global;
}

void GameObject::ComposeChainTransform(Engine::Math::Transform::Value& out,
                                       Engine::Math::Transform::Flags& outFlags) const {
    // The anchor is the first ancestor that is not a part object; a chain that does not reach one (it
    // ends or comes back to an object met before) anchors at the object itself.
    Engine::World::ParentWalk walk;
    GameObject* self = const_cast<GameObject*>(this);
    GameObject* anchor = self;
    walk.Visit(self);
    while (anchor->flagWord & ObjectFlags::PartObject) {
        if (anchor->hierarchyFlag && IsAttached(*anchor) && anchor->attachParent &&
            walk.Visit(anchor->attachParent)) {
            anchor = anchor->attachParent;
            continue;
        }
        anchor = self;
        break;
    }
    TransformValue a;
    for (const GameObject* o = self; o != anchor; o = o->attachParent)
        a = Compose(a, o->localTransform);
    a = Compose(a, anchor->worldTransform);
    out = a.matrix;
    outFlags = a.flags;
}

} // namespace vur::ziz
