// Starting and ending attachments: the attachment lists of the current world, the initial transform
// baked down the parents when an attachment ends, and the pose kept relative to the parent carried into
// world terms before the parent link is cut.
#include "world/containers/ObjectLists.h"
#include "world/containers/WorldSession.h"
#include "world/hierarchy/AttachedFlag.h"
#include "world/hierarchy/ParentWalk.h"
#include "world/hierarchy/PartObjects.h"
#include "world/objects/GameObject.h"

namespace vur::ziz {
namespace {

using Engine::World::Compose;
using Engine::World::TransformValue;

// The world that keeps the attachment lists: always the current world.
WorldContainer* ListWorld() {
    return Engine::World::Session().currentWorld;
}

} // namespace

void GameObject::PrepareAttachment(std::uint32_t value) {
    if (IsAttached(*this))
        return;
    if (value == 0xFFFFFFFFu)
        flagWord |= ObjectFlags::Attached | ObjectFlags::Hierarchy;
    localTransform = TransformValue::Identity();
    parent = nullptr;
    attachParent = nullptr;
    hierarchyFlag = 1;
    if (state.listed)
        if (WorldContainer* world = ListWorld())
            Engine::World::AddUniquePointerPair(world->attachedList, this,
                                                value == 0xFFFFFFFFu ? flagWord : value);
}

void GameObject::SetAttachmentState(std::int32_t mode) {
    if (!IsAttached(*this))
        return;
    if (state.listed)
        if (WorldContainer* world = ListWorld()) {
            Engine::World::RemovePointerPair(world->attachedList, this);
            Engine::World::RemovePointerPair(world->partAttachedList, this);
        }
    if (mode > 0 || (mode < 0 && (flagWord & ObjectFlags::InitialTransform))) {
        // The initial transform is relative to the first parent, whose own initial transform may be
        // relative to its first parent: bake them while they keep initial transforms, up to the first
        // unattached one. A parent met twice ends the walk.
        TransformValue baked = initialTransform;
        Engine::World::ParentWalk walk;
        walk.Visit(this);
        for (GameObject* p = parent; p && (p->flagWord & ObjectFlags::InitialTransform) && walk.Visit(p);
             p = p->parent) {
            baked = Compose(baked, p->initialTransform);
            if (!IsAttached(*p))
                break;
        }
        Engine::World::SetMatrixAndFlags(initialTransform, baked);
    }
    parent = nullptr;
    attachParent = nullptr;
    if (mode < 0)
        flagWord &= ~ObjectFlags::Attached;
    localTransform = TransformValue::Identity();
}

void GameObject::Detach() {
    if (!hierarchyFlag || !IsAttached(*this))
        return;
    if (flagWord & ObjectFlags::FollowsOffset)
        RestoreAttachedPose();
    SetAttachmentState(-1);
    if (WorldContainer* world = ListWorld())
        Engine::World::RemovePointerPair(world->partAttachedList, this);
}

void GameObject::RestoreAttachedPose() {
    constexpr std::uint32_t needed = ObjectFlags::Attached | ObjectFlags::Animated;
    if ((flagWord & needed) != needed || !Engine::World::TrackStatesInUse(*this) || !attachParent)
        return;
    const TransformValue& parentWorld = attachParent->worldTransform;
    if (flagWord & ObjectFlags::FollowsOffset)
        Engine::World::SetMatrixAndFlags(attachmentOffset, Compose(attachmentOffset, parentWorld));
    if ((animation.rootFlags & 0x2) && animation.rootRecord && animation.rootIndex >= 0)
        Engine::World::SetMatrixAndFlags(animation.rootTransform,
                                         Compose(animation.rootTransform, parentWorld));
}

} // namespace vur::ziz
