/*
 * Takes an object's animation apart and puts its fields back to their starting values.
 * ReleaseObjectAnimation first destroys what the object owns, from track states and layers through
 * blend state and bones to the skeleton source and part binding. It ends in InitialValues, which
 * merely overwrites most pointers and so must come last. ResetObjectAnimationFields reaches nearly
 * the same values without that destruction. A skeleton source is shared between objects through
 * its use count, and its template objects go with the last use.
 */
#include "animation/objects/AnimationRelease.h"

#include "animation/channels/ChannelSet.h"
#include "animation/objects/AnimationSetUp.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/objects/ObjectBlendState.h"
#include "animation/objects/SkeletonSource.h"
#include "animation/sets/AnimationSet.h"
#include "animation/tracks/TrackState.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectDestruction.h"
#include "world/objects/ObjectRegistry.h"

#include <utility>
#include <vector>

namespace Engine::Animation {
namespace {

using vur::ziz::GameObject;

// The value the current entry takes when the fields are reset rather than released.
constexpr std::uint8_t ResetEntry = 255;

// An address whose low two bits are 01 is a tagged entry, not an object, and must not be
// dereferenced: 0x1001 & 3 is 1 and is refused, 0x1000 & 3 is 0 and passes.
bool IsListedEntry(const GameObject* object) {
    return object && (reinterpret_cast<std::uintptr_t>(object) & 3) != 1;
}

void YieldPoint(bool yield) {
    if (yield)
        YieldDuringRelease();
}

// Destroys a track state, its channel states first unless a stepping pass still reads them.
void DestroyState(TrackState*& state, bool releaseSet) {
    if (!state)
        return;
    // The set is released while the state still points to it. States played from slots are
    // destroyed with false, since their sets are not their own.
    if (releaseSet)
        ReleaseChannelSet(state->set);
    if (SteppingCount() == 0)
        std::vector<ChannelState>().swap(state->channelStates);
    DestroyTrackState(state);
}

// Removes every object from the current world and its home world and destroys it, in order, up to the first
// that is not a part object.
void DestroyPartObjects(const std::vector<GameObject*>& objects, bool yield) {
    for (GameObject* object : objects) {
        // An object destroyed before (its world unloaded first) is passed over unread.
        if (!IsListedEntry(object) || !World::Objects::LivePointer(object))
            continue;
        if (!(object->flagWord & vur::ziz::ObjectFlags::PartObject))
            break;
        // The worlds' lists must let go of the object before it is destroyed, or they would keep a
        // dangling pointer.
        World::RemoveFromWorlds(object);
        World::DestroyObject(object, yield ? 1 : 0);
    }
}

// Gives back the one use that InstantiateSkeletonBones counted. The field is emptied first, so a
// second call finds nothing to give back.
void ReleaseSkeletonSource(GameObject& object, bool yield) {
    SkeletonSource* source = std::exchange(object.animation.playback.skeletonSource, nullptr);
    if (!source)
        return;
    // The old count is compared: 2 becomes 1 and the source stays for its other user, 1 becomes 0
    // and this call destroys it.
    if (source->useCount-- != 1)
        return;
    // The pointers are copied out so that the walk does not depend on the container's own list
    // while its objects are being removed.
    std::vector<GameObject*> templates;
    if (source->container)
        for (const vur::ziz::ObjectEntry& entry : source->container->objects)
            templates.push_back(entry.object);
    DestroyPartObjects(templates, yield);
    Resource::DestroyLoadedRecord(source);
}

// The initial values of the animation fields; release and reset differ in the current entry only.
void InitialValues(GameObject& object, std::uint8_t entry) {
    vur::ziz::AnimationState& a = object.animation;
    ObjectAnimationState& play = a.playback;
    play.setUpDone = 0;
    play.skeletonSource = nullptr;
    play.defaultPartBinding = nullptr;
    play.currentPartBinding = nullptr;
    // The group's state pointers are dropped here, not destroyed; a release has destroyed them by
    // this point.
    play.mainLayer = TrackGroup{};
    play.finished = 0;
    play.rootVelocity = {};
    play.crossFadePositionA = {};
    play.crossFadePositionB = {};
    play.requestVariant = 1;
    a.animationFlags = 0;
    play.layerFlags = 0;
    play.pendingRequest = 0;
    play.transition = 0xFFFF;
    play.slots = nullptr;
    play.slotsHeld = 0;
    play.currentSet = nullptr;
    play.currentAnimation = 0xFFFF;
    play.currentEntry = entry;
    play.repeatsLeft = 0;
    play.queuedAnimation = 0;
    play.startFrame = 0;
    play.pendingElapsed = 0.0f;
    play.started = 0;
    play.restarted = 0;
    play.crossFadeLayer = nullptr;
    play.crossFadePose = World::TransformValue::Zero();
    play.crossFadeFlags = 0;
    play.layerSlots = {};
    a.blendState = nullptr;
    a.transition = {};
    play.partMotion = 0;
    play.notificationFlags = 0;
    for (std::uint32_t& key : a.loadedValues)
        key = 0;
    // The stored visuals are still owned at this point, unlike the pointers above, so each is
    // freed before the list's storage is given up.
    for (Render::ObjectVisual*& visual : a.animationVisuals)
        ReleasePartVisual(visual);
    std::vector<Render::ObjectVisual*>().swap(a.animationVisuals);
    a.partList.parts.clear();
    a.partList.value = 0;
    a.partList.owner = nullptr;
    play.skeletonOwner = nullptr;
    a.savedPartList.parts.clear();
    a.savedPartList.value = 0;
    a.savedPartList.owner = nullptr;
    a.savedPartListBorrower = nullptr;
    play.singleChannelSet = nullptr;
    a.trackState = nullptr;
}

} // namespace

void ReleaseObjectAnimation(GameObject* object, bool yield) {
    if (!object)
        return;
    vur::ziz::AnimationState& a = object->animation;
    ObjectAnimationState& play = a.playback;
    World::DeleteObjectSlotRefs(std::exchange(object->slotRefs, nullptr));

    // Read before slots is cleared below, because the cross-fade and overlay layers are destroyed
    // according to the same choice.
    const bool single = play.slots == nullptr;
    if (!single) {
        // An object that never joined a world took no use of its slots and gives none back.
        if (std::exchange(play.slotsHeld, 0))
            AnimationSlots::Release(play.slots, yield);
        play.slots = nullptr;
        const std::size_t count = play.mainLayer.Count();
        for (std::size_t i = 0; i < count; ++i)
            DestroyState(play.mainLayer.states[i], false);
    } else {
        // Without slots, the single state holds the use of its channel set that
        // StartSingleAnimation counted, so the set is released with it.
        DestroyState(a.trackState, true);
    }

    DestroyHeapLayer(play.crossFadeLayer, single);
    for (TrackGroup*& layer : play.layerSlots)
        DestroyHeapLayer(layer, single);
    YieldPoint(yield);
    DestroyObjectBlendState(a.blendState);

    if (play.skeletonOwner) {
        // With a borrower recorded, the bones to destroy are in the saved list; the list in use is
        // cleared without destroying the objects it names.
        if (a.savedPartListBorrower) {
            DestroyBoneObjects(a.savedPartList.parts, yield);
            a.partList.parts.clear();
        } else {
            DestroyBoneObjects(a.partList.parts, yield);
        }
        YieldPoint(yield);
    }
    ReleaseSkeletonSource(*object, yield);
    YieldPoint(yield);
    if (play.defaultPartBinding) {
        ReleaseChannelByteMap(play.defaultPartBinding);
        YieldPoint(yield);
    }
    InitialValues(*object, 0);
}

// Frees the slot references and the stored visuals, but track states, layers, bones and use counts
// are forgotten rather than given back, so this suits fields that own none of them. The current
// entry becomes 255, where a release leaves 0.
void ResetObjectAnimationFields(GameObject* object) {
    if (!object)
        return;
    World::DeleteObjectSlotRefs(std::exchange(object->slotRefs, nullptr));
    InitialValues(*object, ResetEntry);
}

void DestroyBoneObjects(std::vector<GameObject*>& list, bool yield) {
    // The list is emptied before the first object is destroyed, so code reached during the
    // destruction finds no dead bone in it.
    const std::vector<GameObject*> taken = std::exchange(list, {});
    DestroyPartObjects(taken, yield);
}

void SetLayerGroupMode(const LayerGroupSwitch& record, TrackGroup* layer) {
    if (!layer || !layer->states[0])
        return;
    TrackState* first = layer->states[0];
    if (record.group) {
        first->flags |= TrackFlags::GroupOfEight;
        return;
    }
    // DestroyState passes over missing states. State 0 is kept and loses its group flag once the
    // others are gone.
    for (std::size_t i = 1; i < layer->states.size(); ++i)
        DestroyState(layer->states[i], record.ownsSets != 0);
    first->flags &= static_cast<std::uint16_t>(~TrackFlags::GroupOfEight);
}

} // namespace Engine::Animation
