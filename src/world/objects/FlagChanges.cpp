// Flag changes: the members of the bits an object gains are made, those of the bits it loses released,
// in one fixed order, and the new flag word is written last, so that everything called on the way sees
// the old word. Bits whose members come only from an object's data cannot be gained here and are dropped.
#include "world/objects/FlagChanges.h"

#include "ai/instances/Instance.h"
#include "ai/objects/MessageInbox.h"
#include "ai/objects/MessageQueue.h"
#include "animation/objects/AnimationRelease.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/objects/ValueChannels.h"
#include "collision/shapes/ObjectVolume.h"
#include "core/AppState.h"
#include "navigation/NetworkResources.h"
#include "render/ObjectVisual.h"
#include "world/containers/ObjectLists.h"
#include "world/containers/WorldSession.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/GameObject.h"
#include "world/objects/GraphicTrees.h"
#include "world/objects/ObjectRegistry.h"
#include "world/spatial/CollisionRecords.h"

#include <algorithm>

namespace vur::ziz {
namespace {

namespace Flags = ObjectFlags;

// Bits that bring the hierarchy block (0x1000) and the behaviour block (0x2000) with them.
constexpr std::uint32_t NeedsHierarchy = 0x1604006;
constexpr std::uint32_t AskedBehaviour = 0x70;
// These are AttachmentBlock, DataOnlyBit, AnimationValues, Navigation, Inbox, both shape bits and
// TriangleSets. One that is refused later still leaves Behaviour set.
constexpr std::uint32_t NeedsBehaviour = 0x2A048700;
// Bits whose members come only from an object's data.
constexpr std::uint32_t ShapeBits = Flags::ShapeInstance | Flags::ShapeInstanceB;
constexpr std::uint32_t DataOnlyBit = 0x8000000;

// Runs before the new flag word is written, so the changing object's own entry, saved with the bit
// set, still matches and survives this purge; it goes at a later one.
void RefreshAndPurge(WorldContainer* world, ObjectList WorldContainer::*list, std::uint32_t bit) {
    if (!world)
        return;
    Engine::World::RefreshSavedFlags(world->listedObjects);
    Engine::World::PurgeChangedEntries(world->*list, bit);
}

// Swapping with an empty vector gives the storage back, which clear() need not do. The child
// objects themselves are not deleted.
void EmptyChildObjects(GameObject& object) {
    std::vector<GameObject*>().swap(object.childObjects);
    std::vector<std::uint32_t>().swap(object.childBoneIndices);
    decltype(object.resolvedChildren)().swap(object.resolvedChildren);
    std::vector<std::uint32_t>().swap(object.childIndexCopy);
}

} // namespace

// Adds the bits that the requested ones imply, derives gained and lost bits from the result, then
// handles them one by one while trimming refused bits from next. From 0, asking for 0x1000000
// (ChildObjects) adds Children and Hierarchy, giving 0x1201000. If the object dies on the way, the
// flag word is not written.
void GameObject::ApplyFlagChange(std::uint32_t newFlags, std::uint32_t oldFlags) {
    // An explicit old word overrides what the object carries: with 0, every bit of next counts as
    // gained, even one whose members already exist.
    const std::uint32_t old = oldFlags == 0xFFFFFFFFu ? flagWord : oldFlags;
    std::uint32_t next = newFlags;
    if (newFlags & Flags::ChildObjects)
        next |= Flags::Children;
    // An implied bit cannot be lost while something needs it: going from 0x5000 to 0x4000 (Visual
    // alone) puts Hierarchy back, so next is 0x5000 and nothing is lost.
    if (next & NeedsHierarchy)
        next |= Flags::Hierarchy;
    if ((newFlags & AskedBehaviour) || (next & NeedsBehaviour))
        next |= Flags::Behaviour;
    const std::uint32_t gained = next & ~old;
    const std::uint32_t lost = old & ~next;
    const auto gains = [&](std::uint32_t bit) { return (gained & bit) != 0; };
    const auto loses = [&](std::uint32_t bit) { return (lost & bit) != 0; };
    WorldContainer* world = Engine::World::Session().currentWorld;
    // Releasing animation or parts may destroy objects; when this one goes with them, the change ends.
    const bool wasLive = Engine::World::Objects::IsLive(this);
    // An object that was not live at the start never counts as gone, so its change runs to the
    // end. Once this returns true, no member may be touched, flagWord included.
    const auto gone = [&] { return wasLive && !Engine::World::Objects::IsLive(this); };

    if (gains(Flags::Hierarchy))
        Engine::World::Objects::ResetHierarchyMembers(*this);
    if (gains(Flags::Behaviour))
        ResetBehaviour();
    // Must stay ahead of the reset below: with an explicit oldFlags both bits can count as gained
    // on an object that already follows an offset, and the copy would then take the identity.
    if (gains(Flags::InitialTransform) && (next & Flags::FollowsOffset) && (flagWord & Flags::FollowsOffset))
        initialTransform = attachmentOffset;
    if (gains(Flags::FollowsOffset))
        attachmentOffset = Engine::World::TransformValue::Identity();
    if (gains(Flags::Visual)) {
        // The member gets its new value before the old record is deleted, so the object never
        // points at a visual being torn down.
        Engine::Render::ObjectVisual* replaced = visual;
        visual = Engine::World::Objects::NewObjectVisual();
        Engine::World::DeleteObjectVisual(replaced);
    } else if (loses(Flags::Visual)) {
        Engine::Render::ObjectVisual* detached = visual;
        visual = nullptr;
        Engine::World::DeleteObjectVisual(detached);
    }
    if (gains(Flags::Animated)) {
        Engine::Animation::ResetObjectAnimationFields(this);
    } else if (loses(Flags::Animated)) {
        Engine::Animation::ReleaseObjectAnimation(this, false);
        if (gone())
            return;
    }
    // Animated stays while LayeredTracks flips. The record holds the new mode, then 1 if there are
    // no slots: turning the bit on without slots gives {1, 1}, and the lone track state is wrapped
    // in a temporary group for the same call.
    if ((old & next & Flags::Animated) && ((old ^ next) & Flags::LayeredTracks)) {
        Engine::Animation::ObjectAnimationState& play = animation.playback;
        const Engine::Animation::LayerGroupSwitch record{
            static_cast<std::uint8_t>((next & Flags::LayeredTracks) ? 1 : 0),
            static_cast<std::uint8_t>(play.slots ? 0 : 1)};
        if (play.slots) {
            Engine::Animation::SetLayerGroupMode(record, &play.mainLayer);
        } else {
            Engine::Animation::TrackGroup single;
            single.states[0] = animation.trackState;
            Engine::Animation::SetLayerGroupMode(record, &single);
        }
        Engine::Animation::SetLayerGroupMode(record, play.crossFadeLayer);
        for (Engine::Animation::TrackGroup* layer : play.layerSlots)
            Engine::Animation::SetLayerGroupMode(record, layer);
        Engine::Animation::RefreshBlendRecords(this);
    }
    if ((next & Flags::Animated) && !loses(Flags::Animated)) {
        if (gains(Flags::BlendState) && !animation.blendState) {
            Engine::Animation::ObjectBlendState(this, true);
        } else if (loses(Flags::BlendState) && (Engine::Core::CurrentGame() != 0 || animation.blendState)) {
            Engine::Animation::DestroyObjectBlendState(this);
            animation.animationFlags &= ~0x10;
        }
    }
    if (gains(Flags::Dynamics)) {
        delete dynamics;
        dynamics = new Engine::World::Dynamics::State();
        SetDynamicsFlags(0x80000041u);
        dynamics->recordFlags &= ~0xC00000u;
        bytes.worldFlag = world ? world->dynamicsParity : 0;
    } else if (loses(Flags::Dynamics)) {
        delete dynamics;
        dynamics = nullptr;
        RefreshAndPurge(world, &WorldContainer::dynamicsList, Flags::Dynamics);
    }
    if (world && gains(Flags::PartObject)) {
        world->UnlistFromDrawing(this);
    } else if (world && loses(Flags::PartObject)) {
        // Whether the object can be drawn is judged by the new word.
        const std::uint32_t kept = flagWord;
        flagWord = next;
        world->ListForDrawing(this);
        flagWord = kept;
    }
    // A lost attachment ends with mode 0x10000 if the new word has InitialTransform, which bakes
    // that transform, or else 0. The mode is never negative, so clearing the flag is left to the
    // final write.
    if (gains(Flags::Attached))
        PrepareAttachment(next);
    else if (loses(Flags::Attached))
        SetAttachmentState(static_cast<std::int32_t>(next & Flags::InitialTransform));
    // Children coming or going resets the count to 0, so the conversion below is skipped in the
    // same change and the lists stay empty.
    if (gains(Flags::Children) || loses(Flags::Children)) {
        childTransformCount = 0;
        std::vector<Engine::World::TransformValue>().swap(childTransforms);
        EmptyChildObjects(*this);
        if (loses(Flags::Children))
            childrenOwner = nullptr;
    }
    // Only the form of the children changes, so the count is kept. With 3, gaining gives three
    // null children with index 0; losing gives three identity transforms, not the poses the
    // children had.
    if (const std::uint32_t count = childTransformCount; count > 0) {
        if (gains(Flags::ChildObjects)) {
            std::vector<Engine::World::TransformValue>().swap(childTransforms);
            childObjects.assign(count, nullptr);
            childBoneIndices.assign(count, 0);
            resolvedChildren.assign(count, nullptr);
        } else if (loses(Flags::ChildObjects)) {
            EmptyChildObjects(*this);
            childTransforms.assign(count, Engine::World::TransformValue::Identity());
        }
    }
    if (gains(Flags::FeatureBlock) || loses(Flags::FeatureBlock))
        std::fill(featureBlock, featureBlock + sizeof featureBlock, std::uint8_t{0});
    if (gains(Flags::Inbox)) {
        delete resourceSlots.inbox;
        resourceSlots.inbox = new Engine::AI::MessageInbox();
    } else if (loses(Flags::Inbox)) {
        Engine::AI::CancelMessagesForObject(this);
        delete resourceSlots.inbox;
        resourceSlots.inbox = nullptr;
    }
    if (gains(Flags::TriangleSets)) {
        // Triangle sets need a visual in the new word: from 0, asking for 0x100 ends as 0x2000,
        // while 0x4100 ends as 0x7100.
        if (next & Flags::Visual) {
            Engine::World::NewTriangleSetList(this);
            stateWord |= StateBits::TriangleVolume;
            if (world) {
                world->EnsureInBroadphase(this);
                Engine::World::Broadphase::Update(world);
            }
        } else {
            next &= ~Flags::TriangleSets;
            stateWord &= ~StateBits::TriangleVolume;
        }
    } else if (loses(Flags::TriangleSets)) {
        Engine::World::ReleaseTriangleSetList(this);
    }
    // Gained shape bits are refused, but held ones stay: from 0, 0x200 ends as 0x2000.
    next &= ~(gained & ShapeBits);
    // Both bits share one shape set, so losing either drops both: 0x2600 changed to 0x400 ends as
    // 0x2000.
    if (lost & ShapeBits) {
        Engine::World::ReleaseShapeInstance(this);
        next &= ~ShapeBits;
    }
    if (gains(Flags::Scripted)) {
        PrepareContacts();
        stateWord |= StateBits::TracksOverlaps;
        next &= ~Flags::Scripted;
    } else if (loses(Flags::Scripted)) {
        if (!(stateWord & StateBits::KeepsOverlaps)) {
            std::vector<GameObject*>().swap(contacts);
            stateWord &= ~StateBits::TracksOverlaps;
        }
        if (Engine::AI::Instance* instance = aiInstance) {
            // Unlinked first, so nothing called during the release reaches the instance through
            // this object.
            aiInstance = nullptr;
            if (instance->loader)
                Engine::AI::ReleaseInstance(*instance->loader, instance);
        }
        RefreshAndPurge(world, &WorldContainer::aiList, Flags::Scripted);
    }
    if (gains(Flags::PartsRecord))
        next &= ~Flags::PartsRecord;
    else if (loses(Flags::PartsRecord)) {
        ReleasePartsRecord();
        if (gone())
            return;
    }
    if (gains(Flags::AnimationValues)) {
        animationValues = Engine::Animation::CreateModelInstanceState();
    } else if (loses(Flags::AnimationValues)) {
        Engine::Animation::ReleaseObjectAnimationValues(this);
        RefreshAndPurge(world, &WorldContainer::modelList, Flags::AnimationValues);
    }
    next &= ~(gained & DataOnlyBit);
    if (gains(Flags::AttachmentBlock))
        attachment = AttachmentBlock{};
    else if (loses(Flags::AttachmentBlock))
        attachment.value = 0;
    if (gains(Flags::Navigation))
        resourceSlots.navigation = Engine::Navigation::AddEmptyLinkSet();
    else if (loses(Flags::Navigation))
        Engine::Navigation::ReleaseLinks(&resourceSlots.navigation);
    if (gains(Flags::Light)) {
        Engine::Resource::LightNode* node = Engine::World::NewLightNode();
        Engine::World::AddRefGraphicTree(node);
        resourceSlots.graphicTree = node;
    } else if (loses(Flags::Light)) {
        Engine::Resource::GraphicObject* node = resourceSlots.graphicTree;
        resourceSlots.graphicTree = nullptr;
        Engine::World::ReleaseGraphicTree(node);
        if (world)
            Engine::World::RemovePointerPair(world->lightList, this);
    }

    // Compared with the stored word, not with oldFlags, and handled after the write so that the
    // volume is updated under the new word.
    const std::uint32_t before = flagWord;
    flagWord = next;
    if ((before ^ next) & Flags::ExtraBounds)
        Engine::Collision::UpdateObjectVolume(this, 0);
}

} // namespace vur::ziz

namespace Engine::World {

void RefreshSavedFlags(vur::ziz::ObjectList& list) {
    for (vur::ziz::ObjectEntry& entry : list)
        if (entry.IsValid())
            entry.value = entry.object->flagWord;
}

// The comparison works both ways, for a bit gained or lost since the entry was saved. For bit 0x4,
// a saved 0x6 against a current 0x2 is removed, while 0x6 against 0x7 is kept.
void PurgeChangedEntries(vur::ziz::ObjectList& list, std::uint32_t bit) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        const vur::ziz::ObjectEntry entry = list[i];
        if (!entry.IsValid() || !((entry.object->flagWord ^ entry.value) & bit))
            continue;
        // Emptying in place keeps the positions of the other entries. Only the final entry
        // shortens the list; empty ones before it remain.
        if (i + 1 == list.size())
            list.pop_back();
        else
            list[i] = vur::ziz::ObjectEntry{};
    }
}

} // namespace Engine::World
