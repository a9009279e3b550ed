/*
 * Builds the animation side of an object: loads what its keys name, spawns bones from skeleton
 * templates and starts a single animation when there are no slots. SetUpObjectAnimation goes the
 * whole way, while CopyAnimationSetUp starts from a template that was set up and shares its loaded
 * data; both spawn through InstantiateSkeletonBones and end in FinishSetUp. Bones must exist
 * before state bytes are bound to them and stored visuals are handed over. The setUpDone field
 * lets an object through once, until a release or reset clears it.
 */
#include "animation/objects/AnimationSetUp.h"

#include "animation/channels/ChannelSet.h"
#include "animation/channels/ChannelSetDecoder.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/objects/SkeletonSource.h"
#include "animation/sets/AnimationSet.h"
#include "animation/tracks/TrackState.h"
#include "render/ObjectVisual.h"
#include "resources/BoundedReader.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"
#include "world/components/framework/ModifierRebinding.h"
#include "world/containers/ObjectLists.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/decode/TypedRecords.h"
#include "world/decode/WorldResource.h"
#include "world/hierarchy/PartObjects.h"
#include "world/hierarchy/VisualTakeOver.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectInitialisation.h"
#include "world/objects/ObjectSpawn.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace Engine::Animation {
namespace {

using vur::ziz::GameObject;
using vur::ziz::WorldContainer;
namespace Flags = vur::ziz::ObjectFlags;

// The keys the object's animated section names, in their stored order.
constexpr std::size_t AnimationKeyIndex = 0;
constexpr std::size_t PartBindingKeyIndex = 1;
constexpr std::size_t SkeletonKeyIndex = 2;
// A visual flag that keeps a visual's parts from moving with the animation.
constexpr std::uint32_t StaticVisualFlag = 0x40;
// Graphic types whose parts move with the animation.
constexpr std::uint32_t MeshGraphic = 1;
constexpr std::uint32_t LevelOfDetailGraphic = 8;
// The special parent values of template objects, kept by the bones spawned from them.
constexpr std::uintptr_t SpecialParentOne = 1;
// Both values are small numbers kept in a pointer field, so they may be compared and copied but
// not followed.
constexpr std::uintptr_t SpecialParentTwo = 2;

// Low bits 01 mark a tagged entry that is no object, so this test has to come before a field of
// the entry is read.
bool IsBoneEntry(const GameObject* object) {
    return object && (reinterpret_cast<std::uintptr_t>(object) & 3) != 1;
}

bool IsSpecialParent(const GameObject* parent) {
    const auto value = reinterpret_cast<std::uintptr_t>(parent);
    return value == SpecialParentOne || value == SpecialParentTwo;
}

// Whether the bone shows a visual whose parts move with the animation.
bool ShowsMovingParts(const GameObject* bone) {
    // The flag is tested as well as the pointer, so a bone without the visual flag counts as
    // showing nothing, whatever its visual field holds.
    if (!IsBoneEntry(bone) || !(bone->flagWord & Flags::Visual) || !bone->visual)
        return false;
    const Render::ObjectVisual& visual = *bone->visual;
    if (!visual.graphicTree || (visual.visualFlags & StaticVisualFlag))
        return false;
    return visual.graphicTree->type == MeshGraphic || visual.graphicTree->type == LevelOfDetailGraphic;
}

// Can set partMotion but not clear it, so callers zero it first; one bone with moving parts is
// enough.
void TestBoneVisuals(GameObject& object) {
    for (const GameObject* bone : object.animation.partList.parts)
        if (ShowsMovingParts(bone))
            object.animation.playback.partMotion = 1;
}

// The owner is held in two fields that must agree, so set-up writes them together here.
void SetSkeletonOwner(GameObject& object, GameObject* owner) {
    object.animation.playback.skeletonOwner = owner;
    object.animation.partList.owner = owner;
}

// The loading world is the one the next object list fills, and its texture group the one the texture
// pass reads; loading a skeleton's container must take neither from the world being loaded.
class KeepLoadingWorld {
public:
    // The values are read at construction and put back when the scope ends, so an instance must
    // live until the requests made under it are resolved.
    KeepLoadingWorld()
        : world_(Resource::LoadingWorld()), textureGroup_(Resource::CurrentTextureGroupKey()) {}
    ~KeepLoadingWorld() {
        Resource::LoadingWorld() = world_;
        Resource::CurrentTextureGroupKey() = textureGroup_;
    }
    // A copy would write the old values back a second time, at the end of its own scope.
    KeepLoadingWorld(const KeepLoadingWorld&) = delete;
    KeepLoadingWorld& operator=(const KeepLoadingWorld&) = delete;

private:
    WorldContainer* world_;
    std::int32_t textureGroup_;
};

// The single track state playing the object's single channel set (one more use of the set).
void StartSingleAnimation(GameObject& object) {
    ObjectAnimationState& play = object.animation.playback;
    // This use is counted on behalf of the track state; ReleaseObjectAnimation gives it back when
    // it destroys the state together with its set.
    if (play.singleChannelSet)
        ++play.singleChannelSet->referenceCount;
    TrackState* state = CreateTrackStateForSet(play.singleChannelSet);
    state->length = World::SumAnimationFrameCounts(play.singleChannelSet);
    state->flags &= static_cast<std::uint16_t>(~(TrackFlags::Resync | TrackFlags::Flag40));
    state->secondWeight = 0.0f;
    // This is the same flag that SetLayerGroupMode switches later, so a layered object starts with
    // its one state already marked as a group.
    if (object.flagWord & Flags::LayeredTracks)
        state->flags |= TrackFlags::GroupOfEight;
    play.layerFlags |= LayerFlags::MainActive;
    object.animation.trackState = state;
}

// Enqueue is given the address of the field and Resolve fills it, so the set can be started only
// afterwards. The inner block ends in between, which restores the loading world before the state
// is created.
void LoadSingleAnimation(GameObject& object, Resource::GameResourceLoader& loader) {
    ObjectAnimationState& play = object.animation.playback;
    play.singleChannelSet = nullptr;
    {
        KeepLoadingWorld keep;
        Resource::Requests::Enqueue(object.animation.loadedValues[AnimationKeyIndex], &play.singleChannelSet,
                                    LoadChannelSet);
        Resource::Requests::Resolve(loader);
    }
    StartSingleAnimation(object);
}

// The bone records, the anchor and the attachment of the bones that end a set-up.
void FinishSetUp(GameObject& object) {
    const bool skeleton = object.animation.playback.skeletonOwner != nullptr;
    const auto bones = static_cast<std::uint32_t>(object.animation.partList.parts.size());
    // The count is stored above the lowest bit, so a value of 41 means 20 transforms: an object
    // with 24 bones is then resized to 24, while one that already has enough is left as it is.
    if (skeleton && (!(object.flagWord & Flags::Children) || (object.childTransformCount >> 1) < bones))
        object.SetChildTransformCount(bones, false);

    object.flagWord |= Flags::FollowsOffset;
    // The world transform of this moment becomes the reference, so the object must have been
    // placed before its set-up ends.
    object.attachmentOffset = object.worldTransform;

    if (skeleton) {
        // Attaching comes after the resize above, when there is a child transform for each bone.
        object.AttachChildren();
        World::Components::RebindChildModifiers(&object);
    }
}

} // namespace

void EnsureObjectAnimation(GameObject* object) {
    if (!object || (object->animation.animationFlags & AnimationFlags::SetUpGuard))
        return;
    WorldContainer* world = World::Session().currentWorld;
    SetUpObjectAnimation(object, world);
    // Set after the call, because SetUpObjectAnimation assigns animationFlags afresh and would
    // wipe a guard set earlier. If the set-up was already done, the call returns at once and the
    // guard is still recorded.
    object->animation.animationFlags |= AnimationFlags::SetUpGuard;
}

void SetUpObjectAnimation(GameObject* object, WorldContainer* world) {
    if (!object)
        return;
    vur::ziz::AnimationState& animation = object->animation;
    ObjectAnimationState& play = animation.playback;
    if (play.setUpDone)
        return;
    // Marked at the start, so a call that comes back to this object during loading or spawning
    // returns at once.
    play.setUpDone = 1;
    play.requestVariant = 1;
    animation.animationFlags = AnimationFlags::Settled;
    // If there is no home world either, no bones are spawned, but the remaining steps still run.
    if (!world)
        world = object->homeWorld;

    // These fields are overwritten without releasing anything, so the object must not own a
    // binding, a source or bones at this point.
    play.defaultPartBinding = nullptr;
    play.currentPartBinding = nullptr;
    play.skeletonSource = nullptr;
    animation.partList.parts.clear();
    animation.partList.value = 0;
    SetSkeletonOwner(*object, nullptr);
    animation.savedPartList.parts.clear();
    animation.savedPartList.value = 0;
    animation.savedPartList.owner = nullptr;
    animation.savedPartListBorrower = nullptr;

    // Without a loader the binding and source stay null, and bones and single animation are left
    // out; FinishSetUp still records the reference transform.
    Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    if (loader) {
        KeepLoadingWorld keep;
        const std::uint32_t bindingKey = animation.loadedValues[PartBindingKeyIndex];
        const std::uint32_t skeletonKey = animation.loadedValues[SkeletonKeyIndex];
        if (bindingKey != Resource::NoKey)
            Resource::Requests::Enqueue(bindingKey, &play.defaultPartBinding, LoadChannelByteMap);
        if (skeletonKey != Resource::NoKey)
            Resource::Requests::Enqueue(skeletonKey, &play.skeletonSource, Resource::LoadSkeletonSource);
        // One Resolve serves both requests. It must run before either field is read, since Enqueue
        // was given just their addresses.
        Resource::Requests::Resolve(*loader);
    }

    // The bones' use of the source is the object's one use; release gives back exactly one.
    InstantiateSkeletonBones(object, world, true);

    // Playback starts from the default binding. Rebinding walks the part list, so it has to follow
    // the spawning of the bones.
    play.currentPartBinding = play.defaultPartBinding;
    if (play.currentPartBinding) {
        ++play.currentPartBinding->referenceCount;
        RebindObjectParts(object);
    }
    // Stored visuals are matched to bones by index, so this step also waits for the bones.
    AdoptPartVisuals(object);

    // Slots and a single channel set are alternative ways of playing, and release tells them apart
    // by the slots pointer, so an object with slots gets no single state.
    if (animation.loadedValues[AnimationKeyIndex] != Resource::NoKey && !HasAnimationSlots(*object) && loader)
        LoadSingleAnimation(*object, *loader);

    FinishSetUp(*object);
}

// Repeats the set-up without loading: source, binding and channel set come from the template,
// while the bones are the copy's own. Nothing happens if the template was not set up or the copy
// already is.
void CopyAnimationSetUp(GameObject& copy, const GameObject& templateObject, WorldContainer& world) {
    const ObjectAnimationState& from = templateObject.animation.playback;
    ObjectAnimationState& play = copy.animation.playback;
    if (!from.setUpDone || play.setUpDone)
        return;
    play.setUpDone = 1;
    play.requestVariant = 1;
    copy.animation.animationFlags = AnimationFlags::Settled;
    play.skeletonSource = from.skeletonSource;
    // False, because the set-up of the template object has already dealt with initialising the
    // skeleton's templates.
    InstantiateSkeletonBones(&copy, &world, false);
    play.defaultPartBinding = from.defaultPartBinding;
    // Taken from the template's default binding, not its current one, so a binding switched in by
    // the template's playback is not inherited.
    play.currentPartBinding = from.defaultPartBinding;
    if (play.currentPartBinding) {
        ++play.currentPartBinding->referenceCount;
        RebindObjectParts(&copy);
    }
    if (!HasAnimationSlots(copy)) {
        if (copy.animation.trackState) {
            // The template's single animation was copied with its state: it plays on from there.
            play.singleChannelSet = from.singleChannelSet;
            play.layerFlags |= LayerFlags::MainActive;
        } else if (from.singleChannelSet) {
            play.singleChannelSet = from.singleChannelSet;
            // StartSingleAnimation counts the copy's use of the shared set, so no count is added
            // here.
            StartSingleAnimation(copy);
        }
    }
    FinishSetUp(copy);
}

// Works in two passes: one bone is spawned for each valid template, then parents are linked. A
// bone's index in the part list is its template's position among the valid entries, and both state
// bytes and stored visuals are matched by that index.
void InstantiateSkeletonBones(GameObject* object, WorldContainer* world, bool initialiseTemplates) {
    Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    if (!object || !world || !loader)
        return;
    SkeletonSource* source = object->animation.playback.skeletonSource;
    if (!source || !source->container)
        return;
    vur::ziz::AnimationState& animation = object->animation;
    animation.partList.parts.clear();
    animation.partList.value = source->value;
    SetSkeletonOwner(*object, object);

    // The list may grow while templates are initialised: walk a copy.
    std::vector<GameObject*> templates;
    for (const vur::ziz::ObjectEntry& entry : source->container->objects)
        if (entry.IsValid())
            templates.push_back(entry.object);

    if (initialiseTemplates) {
        const auto initialise = [world](GameObject* t) {
            // Templates already in the world's list are passed over, so a second object sharing
            // the source does not initialise them again.
            if (!IsBoneEntry(t) || World::ListHolds(world->objects, t))
                return;
            // DestroyPartObjects stops at the first object without this flag, so a template needs
            // it to be destroyed along with its source.
            t->flagWord |= Flags::PartObject;
            World::InitializeLoadedObject(world, t, 1, 1);
        };
        for (GameObject* t : templates) {
            initialise(t);
            // Objects named by a parts record are initialised too, but that alone gives them no
            // bone, since bones are spawned from the template list.
            if ((t->flagWord & Flags::PartsRecord) && t->resourceSlots.partsRecord)
                for (GameObject* member : t->resourceSlots.partsRecord->Objects())
                    initialise(member);
        }
    }

    std::vector<std::pair<GameObject*, GameObject*>> pairs;
    pairs.reserve(templates.size());
    for (GameObject* t : templates) {
        GameObject* bone = World::SpawnObjectFromTemplate(*loader, *world, *t, 1, 0, nullptr);
        bone->flagWord &= ~Flags::SpawnedCopy;
        pairs.emplace_back(t, bone);
        animation.partList.parts.push_back(bone);
    }
    // Linking waits until the bones all exist, because a parent may stand later in the list: if
    // template 0 is attached to template 2, bone 0 needs bone 2, which is spawned two steps after
    // it.
    for (auto& [t, bone] : pairs) {
        if (!(t->flagWord & Flags::Attached) || !t->attachParent)
            continue;
        GameObject* parent = t->attachParent;
        // Stays null when the parent is not among the templates, which leaves the bone without a
        // parent.
        GameObject* mapped = nullptr;
        if (IsSpecialParent(parent)) {
            mapped = parent;
        } else {
            const auto found = std::find_if(pairs.begin(), pairs.end(),
                                            [parent](const auto& pair) { return pair.first == parent; });
            if (found != pairs.end())
                mapped = found->second;
        }
        bone->parent = mapped;
        bone->attachParent = mapped;
    }
    // One use per object, however many bones were spawned, to match the single decrement in
    // ReleaseSkeletonSource.
    ++source->useCount;
}

// Applies the current binding's bytes by bone index and works partMotion out from zero. An object
// without a skeleton owner or a binding keeps the flag it had.
void RebindObjectParts(GameObject* object) {
    if (!object || !(object->flagWord & Flags::Animated))
        return;
    ObjectAnimationState& play = object->animation.playback;
    if (!play.skeletonOwner || !play.currentPartBinding)
        return;
    play.partMotion = 0;
    const std::vector<GameObject*>& bones = object->animation.partList.parts;
    for (std::size_t i = 0; i < bones.size(); ++i) {
        if (!IsBoneEntry(bones[i]))
            continue;
        // The binding has state bytes for the first 64 bones only; the others keep their state.
        if (i < ChannelByteMap::MapSize)
            object->SetChildState(static_cast<std::uint32_t>(i), play.currentPartBinding->mapB[i]);
        // Tested after the state byte is applied, so the bone is judged in its new state.
        if (ShowsMovingParts(bones[i]))
            play.partMotion = 1;
    }
}

// Before set-up, or without a skeleton source, the flag is left as it was; otherwise it is worked
// out again from zero.
void RefreshPartMotionFlag(GameObject* object) {
    if (!object || !(object->flagWord & Flags::Animated))
        return;
    ObjectAnimationState& play = object->animation.playback;
    if (!play.setUpDone || !play.skeletonSource)
        return;
    play.partMotion = 0;
    TestBoneVisuals(*object);
}

// Slot i belongs to bone i. With nothing stored, the flag is still worked out from the visuals the
// bones already show, provided the set-up is done and there is a source.
void AdoptPartVisuals(GameObject* object) {
    if (!object)
        return;
    ObjectAnimationState& play = object->animation.playback;
    play.partMotion = 0;
    std::vector<Render::ObjectVisual*>& stored = object->animation.animationVisuals;
    if (stored.empty()) {
        if ((object->flagWord & Flags::Animated) && play.setUpDone && play.skeletonSource)
            TestBoneVisuals(*object);
        return;
    }
    for (std::size_t i = 0; i < stored.size(); ++i) {
        Render::ObjectVisual*& slot = stored[i];
        GameObject* bone = BoneObject(*object, static_cast<std::uint32_t>(i));
        Render::ObjectVisual* current = bone && (bone->flagWord & Flags::Visual) ? bone->visual : nullptr;
        // A stored visual may replace the bone's own when both graphic tree and material tree are
        // the same; a mismatch, a missing bone or a bone showing nothing gets it freed instead.
        if (!slot || !current || current->graphicTree != slot->graphicTree ||
            current->materialTree != slot->materialTree) {
            ReleasePartVisual(slot);
            continue;
        }
        World::ResetObjectVisual(current, true);
        Render::ObjectVisual* adopted = std::exchange(slot, nullptr);
        // The bone's emitter set goes on with the adopted visual.
        if (!adopted->emitterSet)
            adopted->emitterSet = std::exchange(current->emitterSet, nullptr);
        // The bone is pointed at the adopted visual before the old one is deleted, so it does not
        // hold a deleted record in between.
        bone->visual = adopted;
        World::DeleteObjectVisual(current);
        if (ShowsMovingParts(bone))
            play.partMotion = 1;
    }
    // Gives up the list's storage as well as its entries, and a later call then takes the
    // empty-list path above.
    std::vector<Render::ObjectVisual*>().swap(stored);
}

// The slot is emptied before the visual is freed, so a repeated call or a slot that is already
// null does nothing.
void ReleasePartVisual(Render::ObjectVisual*& slot) {
    Render::ObjectVisual* visual = std::exchange(slot, nullptr);
    if (!visual)
        return;
    World::ResetObjectVisual(visual, true);
    World::DeleteObjectVisual(visual);
}

} // namespace Engine::Animation
