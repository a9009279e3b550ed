/*
 * Creates game objects from a flag word and adjusts their child and dynamics storage later.
 * Allocation resets the hierarchy members first and then the behaviour members, each group before
 * its optional parts are made, because a reset would wipe what those parts set. Later changes go
 * through the child count and dynamics flag methods, which change flag bits and storage together,
 * since other code reads the bits to decide what to release.
 */
#include "ai/objects/MessageInbox.h"
#include "animation/objects/ObjectAnimation.h"
#include "core/AppState.h"
#include "render/ObjectVisual.h"
#include "world/components/framework/Modifier.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/ObjectRegistry.h"

namespace Engine::World::Objects {

namespace Flags = vur::ziz::ObjectFlags;

// The caller takes ownership of the visual. Game index 0 gets the first-game flag set, and every
// other index gets the later one.
Render::ObjectVisual* NewObjectVisual() {
    auto* visual = new Render::ObjectVisual();
    visual->enabled = 1;
    visual->visualFlags =
        Core::CurrentGame() == 0 ? Render::NewVisualFlagsFirstGame : Render::NewVisualFlagsLaterGames;
    visual->shown = 1;
    return visual;
}

// The visual and dynamics record are owned and deleted here, so both pointers must be valid or
// null on entry. Parents and children are only forgotten, as the object merely borrows them.
void ResetHierarchyMembers(vur::ziz::GameObject& object) {
    object.hierarchyFlag = 1;
    DeleteObjectVisual(object.visual);
    object.visual = nullptr;
    delete object.dynamics;
    object.dynamics = nullptr;
    object.parent = nullptr;
    object.attachParent = nullptr;
    object.childTransformCount = 0;
    object.childTransforms.clear();
    object.childObjects.clear();
    object.childBoneIndices.clear();
    object.resolvedChildren.clear();
    object.childIndexCopy.clear();
    object.childrenOwner = nullptr;
}

// Optional bits count only beside their group bit: Visual or Dynamics without Hierarchy, or Inbox
// without Behaviour, is stored in the word but sets nothing up here.
vur::ziz::GameObject* AllocateWithFlags(std::uint32_t flags) {
    vur::ziz::GameObject* object = Allocate();
    object->flagWord = flags;
    if (flags & Flags::Hierarchy) {
        ResetHierarchyMembers(*object);
        if (flags & Flags::Visual)
            object->visual = NewObjectVisual();
        if (flags & Flags::Animated) {
            Animation::ResetObjectAnimationFields(object);
            if (flags & Flags::BlendState)
                Animation::ObjectBlendState(object, true);
        }
        if (flags & Flags::Dynamics) {
            delete object->dynamics;
            // The record has to exist before the next call, because SetDynamicsFlags returns at
            // once when there is none.
            object->dynamics = new Dynamics::State();
            object->SetDynamicsFlags(0x80000041);
            object->dynamics->recordFlags &= ~0xC00000u;
        }
        if (flags & Flags::Attached)
            object->localTransform = TransformValue::Identity();
        // Child objects imply children: release and resizing test the Children bit before they
        // drop the child lists.
        if (flags & Flags::ChildObjects)
            object->flagWord |= Flags::Children;
    }
    if (object->flagWord & Flags::Behaviour) {
        object->ResetBehaviour();
        // Must follow ResetBehaviour, which sets this field back to 0.
        if (object->flagWord & 0x700)
            object->collisionResourceFlag = 1;
        if (object->flagWord & Flags::Scripted) {
            object->stateWord |= vur::ziz::StateBits::TracksOverlaps;
            // ResetBehaviour has already marked the object prepared, so this call skips a second
            // reset and only readies the contacts.
            object->PrepareContacts();
        }
        if (object->flagWord & Flags::Inbox) {
            delete object->resourceSlots.inbox;
            object->resourceSlots.inbox = new AI::MessageInbox();
        }
    }
    return object;
}

} // namespace Engine::World::Objects

namespace vur::ziz {

// The inbox, handle record and modifiers are destroyed, but the AI instance, shape set, collision
// set and similar pointers are just set to null. A caller whose object still holds uses of those
// must give them back first.
void GameObject::ResetBehaviour() {
    behaviourPrepared = 1;
    collisionResourceFlag = 0;
    aiInstance = nullptr;
    resourceSlots.partsRecord = nullptr;
    resourceSlots.graphicTree = nullptr;
    resourceSlots.navigation = nullptr;
    animationValues = nullptr;
    shapeSet = nullptr;
    collisionSet = nullptr;
    aiProperties = AiProperties{};
    for (GameObject*& reference : resourceSlots.objects)
        reference = nullptr;
    delete resourceSlots.inbox;
    resourceSlots.inbox = nullptr;
    Engine::World::DestroyHandleRecord(handleRecord);
    handleRecord = nullptr;
    Engine::World::Components::DeleteModifierRange(modifiers.data(), modifiers.data() + modifiers.size());
    modifiers.clear();
    attachment = AttachmentBlock{};
    attachment.index = 0;
    attachment.values[0] = 0.0f;
    attachment.values[1] = 0.0f;
    behaviour = BehaviourHeader{};
    afterBehaviourValue = 0;
    afterBehaviourByte = 0;
    scaleFactor = 1.0f;
    contacts.clear();
}

// An unprepared object gets the full reset and the Behaviour bit, so that destruction later
// releases the group. A prepared one keeps its members and loses only its contacts.
void GameObject::PrepareContacts() {
    if (!behaviourPrepared) {
        ResetBehaviour();
        flagWord |= ObjectFlags::Behaviour;
    }
    collisionResourceFlag = 1;
    contacts.clear();
    if (contacts.capacity() < 100)
        contacts.reserve(100);
}

void GameObject::SetChildTransformCount(std::uint32_t count, bool asObjects) {
    const std::uint32_t before = flagWord;
    // Swapping with empty vectors gives the memory back, which clear() would not do.
    if (before & ObjectFlags::Children) {
        childTransformCount = 0;
        std::vector<Engine::World::TransformValue>().swap(childTransforms);
        std::vector<GameObject*>().swap(childObjects);
        std::vector<std::uint32_t>().swap(childBoneIndices);
        decltype(resolvedChildren)().swap(resolvedChildren);
        std::vector<std::uint32_t>().swap(childIndexCopy);
        childrenOwner = nullptr;
        flagWord &= ~(ObjectFlags::Children | ObjectFlags::ChildObjects);
    }
    ApplyFlagChange(before | ObjectFlags::Children | (asObjects ? ObjectFlags::ChildObjects : 0),
                    0xFFFFFFFFu);
    childTransformCount = count;
    if (asObjects) {
        std::vector<Engine::World::TransformValue>().swap(childTransforms);
        // The three lists run parallel, one entry per child slot. A count of 3 gives three null
        // children with bone index 0, and ResolveChildTransforms fills the pointers once children
        // are known.
        childObjects.assign(count, nullptr);
        childBoneIndices.assign(count, 0);
        resolvedChildren.assign(count, nullptr);
    } else {
        childTransforms.resize(count, Engine::World::TransformValue::Identity());
        std::vector<GameObject*>().swap(childObjects);
        std::vector<std::uint32_t>().swap(childBoneIndices);
        decltype(resolvedChildren)().swap(resolvedChildren);
    }
}

// Blocks whose bit stays set keep their contents; a block is made when its bit appears and freed
// when it goes.
void GameObject::SetDynamicsFlags(std::uint32_t flags) {
    using namespace Engine::World::Dynamics;
    namespace DynamicsFlags = Engine::World::Dynamics::Flags;
    if (!dynamics)
        return;
    State& record = *dynamics;
    const std::uint32_t old = record.recordFlags;
    // Bit 0 is derived from bits 1 to 3, whatever the caller passed: 0x40 becomes 0x41, while 0x5
    // becomes 0x4.
    std::uint32_t next = (flags & 0xE) ? (flags & ~1u) : (flags | 1u);
    if (flags & DynamicsFlags::ForcesBlock) {
        if (!(old & DynamicsFlags::ForcesBlock)) {
            record.forces = std::make_unique<Forces>();
            next &= ~0x2u;
        }
    } else if (old & DynamicsFlags::ForcesBlock) {
        record.forces.reset();
    }
    const auto follow = [&](std::uint32_t bit, auto& block) {
        using Block = typename std::remove_reference_t<decltype(block)>::element_type;
        if ((next & bit) && !(old & bit))
            block = std::make_unique<Block>();
        else if (!(next & bit) && (old & bit))
            block.reset();
    };
    follow(DynamicsFlags::RotationBlock, record.rotationState);
    follow(DynamicsFlags::AuxiliaryBlock, record.auxiliaryFactors);
    follow(DynamicsFlags::PathBlock, record.path);
    record.recordFlags = next;
}

} // namespace vur::ziz
