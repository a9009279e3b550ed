#include "world/GameObject.h"
#include "world/ObjectLists.h"
#include "world/WorldSession.h"

namespace vur::ziz {

namespace {

WorldContainer* ListedWorld(const GameObject& object) {
    return object.state.listed ? Engine::World::Session().currentWorld : nullptr;
}

} // namespace

// Idle form until attachment transforms are built: a detached object keeps its world transform.
void GameObject::RestoreAttachedPose() {}

// The least forms of attach and detach that animation's attachment keys need, until the attachment
// transforms are built: flags, parents, local transform and the attached list; no initial-transform bake.
void GameObject::PrepareAttachment(std::uint32_t value) {
    if (flagWord & ObjectFlags::Attached)
        return;
    if (value == 0xFFFFFFFF)
        flagWord |= ObjectFlags::Attached | ObjectFlags::Hierarchy;
    localTransform = Engine::World::TransformValue::Identity();
    parent = nullptr;
    attachParent = nullptr;
    hierarchyFlag = 1;
    if (WorldContainer* world = ListedWorld(*this);
        world && !Engine::World::ListHolds(world->attachedList, this))
        world->attachedList.push_back({this, value == 0xFFFFFFFF ? flagWord : value});
}

void GameObject::SetAttachmentState(std::int32_t mode) {
    if (!(flagWord & ObjectFlags::Attached))
        return;
    if (WorldContainer* world = ListedWorld(*this)) {
        Engine::World::RemovePointerPair(world->attachedList, this);
        Engine::World::RemovePointerPair(world->partAttachedList, this);
    }
    parent = nullptr;
    attachParent = nullptr;
    if (mode < 0)
        flagWord &= ~ObjectFlags::Attached;
    localTransform = Engine::World::TransformValue::Identity();
}

void GameObject::UpdateLocalFromWorld() {
    if (!(flagWord & ObjectFlags::Attached) || !attachParent)
        return;
    Engine::World::TransformValue inverse;
    Engine::Math::Transform::Invert(attachParent->worldTransform.matrix, attachParent->worldTransform.flags,
                                    inverse.matrix, inverse.flags);
    Engine::Math::Transform::MultiplyCopies(localTransform.flags, localTransform.matrix,
                                            worldTransform.matrix, worldTransform.flags, inverse.matrix,
                                            inverse.flags);
}

// Idle until two-joint chains are built.
bool GameObject::SolveTwoJointChain() {
    return false;
}

void GameObject::RelativeTransform(const GameObject* object, const Engine::World::TransformValue& m,
                                   Engine::World::TransformValue& out) {
    if (!object) {
        out = m;
        return;
    }
    const Engine::World::TransformValue& own =
        (object->flagWord & ObjectFlags::Attached) ? object->localTransform : object->worldTransform;
    Engine::World::TransformValue inverse;
    Engine::Math::Transform::Invert(own.matrix, own.flags, inverse.matrix, inverse.flags);
    Engine::Math::Transform::MultiplyCopies(out.flags, out.matrix, m.matrix, m.flags, inverse.matrix,
                                            inverse.flags);
}

} // namespace vur::ziz
