/*
 * Builds a new object from a template step by step: it allocates the copy with the template's flag
 * word, fills in identity and state, then copies each optional block the flags call for, and last
 * hands the copy to its world and to the rewind. The flag word steers the whole path, so it is set
 * at allocation and tested before most blocks are touched. The script instance goes through the
 * loader, which owns it, while the object keeps a plain pointer. Joining the world comes after all
 * copying, so that the world and the rewind receive a filled object.
 */
#include "world/objects/ObjectSpawn.h"

#include "animation/objects/AnimationSetUp.h"
#include "animation/sets/AnimationSet.h"
#include "animation/tracks/TrackStateCopy.h"

#include "ai/code/Model.h"
#include "ai/code/VariableSet.h"
#include "ai/instances/Instance.h"
#include "render/ObjectVisual.h"
#include "resources/GameResourceLoader.h"
#include "world/components/framework/ModifierRebinding.h"
#include "world/containers/WorldContainer.h"
#include "world/decode/TypedRecords.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/rewind/Rewind.h"
#include "world/spatial/CollisionRecords.h"

#include <algorithm>
#include <cstring>

namespace Engine::World {
namespace {

using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

// Bits 8 to 15 and bit 23. The copy takes these exactly as the template has them, clear bits
// included.
constexpr std::uint32_t TemplateStateBits = 0x80FF00;
// Bits 24 and 25. These are only added: a bit the copy already has stays set even when the
// template's is clear.
constexpr std::uint32_t TemplateStateExtras = 0x1000000 | 0x2000000;
constexpr std::uint32_t ContactsOnSpawn = 0x100000;
// Variable counts up to this one drop the template's packed mark in CopyInstance; 33 is the first
// count that keeps it.
constexpr std::size_t RawDefaultsLimit = 32;

void CopyIdentity(GameObject& copy, const GameObject& t) {
    copy.resourceKey = t.resourceKey;
    copy.resourceKeyCopy = t.resourceKeyCopy;
    if (&copy != &t)
        copy.name = t.name;
    copy.bytes.dataByte = t.bytes.dataByte;
    std::copy(std::begin(t.bytes.dataBits), std::end(t.bytes.dataBits), copy.bytes.dataBits);
    copy.bytes.superWorld = 0;
    copy.activatedOnce = t.activatedOnce;
    copy.eventsEnabled = t.eventsEnabled;
    copy.viewPassOff = t.viewPassOff;
    copy.headerFlags = t.headerFlags;
    copy.headerValue = t.headerValue;
    // ApplyStateChange in StateFlags.cpp adds a broadphase volume only to an object whose id is
    // 0xFFFF. With the template's id the copy would be passed over there.
    copy.headerId = 0xFFFF;
}

// Merges the template's state into the copy's own word instead of overwriting it. With 0x00801200
// on the template and 0x0000FF01 on the copy, the first line gives 0x00801201: the masked bits
// come from the template and bit 0 stays the copy's.
void CopyStateWord(GameObject& copy, const GameObject& t) {
    copy.stateWord = (t.stateWord & TemplateStateBits) | (copy.stateWord & ~TemplateStateBits);
    copy.stateWord |= t.stateWord & TemplateStateExtras;
    copy.state.active = 1;
    // The bit may have come in with the template's flag word at allocation; the copy does not
    // inherit it.
    copy.flagWord &= ~Flags::Navigation;
    if (t.stateWord & ContactsOnSpawn) {
        // Contacts are prepared only when the copy does not track overlaps yet. Both bits are set
        // after that, so the word tells later code that the preparation has been done.
        if (copy.stateWord & vur::ziz::StateBits::TracksOverlaps) {
            copy.stateWord |= ContactsOnSpawn;
        } else {
            copy.PrepareContacts();
            copy.stateWord |= ContactsOnSpawn | vur::ziz::StateBits::TracksOverlaps;
        }
    }
    copy.stateWord |= t.stateWord & vur::ziz::StateBits::TriangleVolume;
}

// A null position leaves the value as it was copied; otherwise only the translation changes and
// the rotation and scale stay.
void ReplaceTranslation(TransformValue& value, const float* position) {
    if (position)
        value.matrix.SetTranslation({position[0], position[1], position[2]});
}

// The copy's visual shows the template's trees and parameters; its instance array is its own.
void CopyVisual(Render::ObjectVisual& copy, const Render::ObjectVisual& t) {
    copy.graphicTree = t.graphicTree;
    copy.graphicValue = t.graphicValue;
    copy.materialTree = t.materialTree;
    copy.references = t.references;
    copy.visualFlags = t.visualFlags;
    copy.blendMode = t.blendMode;
    copy.sortByte = t.sortByte;
    copy.parameters = t.parameters;
    copy.renderParameters = t.renderParameters;
    copy.links = t.links;
    copy.sharedRenderData = t.sharedRenderData;
    copy.instances = t.instances;
}

void CopyChildren(GameObject& copy, const GameObject& t) {
    copy.childTransformCount = t.childTransformCount;
    copy.childTransforms = t.childTransforms;
    copy.childObjects = t.childObjects;
    copy.childBoneIndices = t.childBoneIndices;
    copy.resolvedChildren = t.resolvedChildren;
    copy.childrenOwner = t.childrenOwner;
    copy.childIndexCopy = t.childIndexCopy;
}

// The plain animation values and the shared animation records; playback state starts afresh, except that
// a template whose animation is set up hands the copy private copies of its track states.
void CopyAnimation(GameObject& copy, const GameObject& t) {
    vur::ziz::AnimationState& a = copy.animation;
    const vur::ziz::AnimationState& s = t.animation;
    // The copy shares the template's slots, the pending sets put back first; it takes its own use of
    // them when it joins its world.
    if (Animation::AnimationSlots* slots = s.playback.slots) {
        // The template is const here, but its slots are reached through a pointer, so this call
        // does change them. It must come before the pointer is shared, or the copy would start on
        // sets that are still pending.
        Animation::AnimationSlots::CommitPending(*slots, false);
        a.playback.slots = slots;
    }
    a.partListRecord = s.partListRecord;
    a.partObjects = s.partObjects;
    std::copy(std::begin(s.loadedValues), std::end(s.loadedValues), a.loadedValues);
    a.layerWeight = s.layerWeight;
    a.blendWeight = s.blendWeight;
    a.blendIndex = s.blendIndex;
    a.layerIndex = s.layerIndex;
    a.layerByte = s.layerByte;
    a.secondLayerIndex = s.secondLayerIndex;
    a.layerEnabled = s.layerEnabled;
    // The copy's blend record stays its own: it owns the overlays' track states, which no other object
    // may free.
    if (s.animationFlags != 0)
        Animation::CopyObjectTrackStates(copy, t);
}

// A private instance of the template's script, owned by the loader's list, with its own variables.
AI::Instance* CopyInstance(Resource::GameResourceLoader& loader, const AI::Instance& t) {
    // The loader owns the instance from here on; the pointer returned to the object is only a
    // reference to it.
    AI::Instance* instance = loader.Adopt(AI::NewInstance());
    instance->loader = t.loader;
    instance->model = t.model;
    // The copy is one more user of the shared model, so the model's count has to include it.
    if (t.model)
        ++t.model->useCount;
    instance->tracks = t.tracks;
    instance->resume = t.resume;
    instance->timers = t.timers;
    instance->pendingEvent11 = t.pendingEvent11;
    instance->object = t.object; // a weak reference: the copy never owns that object
    // The model's variable set decides the number of variables. Without a model or a set, the
    // template's current number is used, so both instances have the same size.
    const std::size_t size =
        t.model && t.model->variableSet ? t.model->variableSet->values.size() : t.liveVariables.size();
    instance->liveVariables.assign(size, 0);
    // With 32 variables the mark becomes 0, with 33 it is the template's.
    instance->defaultsPacked = size > RawDefaultsLimit ? t.defaultsPacked : 0;
    instance->storedDefaults = t.storedDefaults;
    // A full copy of the set, also owned by the loader, so a change to one instance's own
    // variables does not show in the other.
    if (t.ownVariables)
        instance->ownVariables = loader.Adopt(std::make_unique<AI::VariableSet>(*t.ownVariables));
    // The reset comes last, once the model, the zeroed live variables, the stored defaults and the
    // own variables are all in place.
    AI::ResetInstanceVariables(instance, false, nullptr);
    return instance;
}

} // namespace

// Runs the copy steps in a fixed order. Some tests read the template's flags and some the copy's;
// the two words differ by the SpawnedCopy mark and by the Navigation bit that CopyStateWord
// clears.
GameObject* SpawnObjectFromTemplate(Resource::GameResourceLoader& loader, vur::ziz::WorldContainer& world,
                                    const GameObject& t, std::uint32_t, std::uint32_t,
                                    const float* position) {
    GameObject& copy = *Objects::AllocateWithFlags(t.flagWord | Flags::SpawnedCopy);
    CopyIdentity(copy, t);
    CopyStateWord(copy, t);
    // The copy takes events, messages and resets as its template does.
    copy.animation.aiEnabled = t.animation.aiEnabled;
    if (t.behaviourPrepared) {
        std::copy(std::begin(t.behaviour.settings), std::end(t.behaviour.settings), copy.behaviour.settings);
        copy.behaviour.packed = t.behaviour.packed;
    }

    copy.worldTransform = t.worldTransform;
    // The initial transform keeps the template's translation. The position goes only into the
    // world transform and, for an object that follows an offset, into the attachment offset.
    if (t.flagWord & Flags::InitialTransform)
        copy.initialTransform = t.initialTransform;
    ReplaceTranslation(copy.worldTransform, position);
    if (t.flagWord & Flags::FollowsOffset) {
        // The offset starts from the template's world transform, not from the template's own
        // attachment offset.
        copy.attachmentOffset = t.worldTransform;
        ReplaceTranslation(copy.attachmentOffset, position);
    }
    // The flag alone is not enough: both visuals must exist before one is copied onto the other.
    if ((t.flagWord & Flags::Visual) && t.visual && copy.visual)
        CopyVisual(*copy.visual, *t.visual);
    if (t.flagWord & Flags::PartsRecord)
        copy.resourceSlots.partsRecord = t.resourceSlots.partsRecord;
    // The copy hangs from the same parent as the template, with the same local transform.
    if (copy.flagWord & Flags::Attached) {
        copy.parent = t.parent;
        copy.attachParent = t.attachParent;
        copy.localTransform = t.localTransform;
    }
    if ((copy.flagWord & Flags::Children) && t.childTransformCount != 0)
        CopyChildren(copy, t);
    std::copy(std::begin(t.bounds.working), std::end(t.bounds.working), copy.bounds.working);
    std::copy(std::begin(t.bounds.loaded), std::end(t.bounds.loaded), copy.bounds.loaded);
    if (t.flagWord & Flags::ExtraBounds)
        std::copy(std::begin(t.bounds.view), std::end(t.bounds.view), copy.bounds.view);

    if (copy.behaviourPrepared) {
        copy.behaviour.packedCopy = t.behaviour.packedCopy;
        copy.behaviour.packed = t.behaviour.packed;
        copy.behaviour.priority = t.behaviour.priority;
        Components::CopyModifiers(&copy, &t, 0.0f);
    }
    if (t.flagWord & Flags::Animated)
        CopyAnimation(copy, t);
    // A scripted template without an instance gives a copy with an explicit null, not a new
    // instance.
    if ((copy.flagWord & Flags::Scripted) && t.aiInstance)
        copy.aiInstance = CopyInstance(loader, *t.aiInstance);
    else if (copy.flagWord & Flags::Scripted)
        copy.aiInstance = nullptr;
    if (copy.flagWord & Flags::AnimationValues)
        copy.animationValues = Animation::CopyModelInstanceState(t.animationValues);
    if (copy.flagWord & Flags::AttachmentBlock) {
        copy.attachment = t.attachment;
        // The block is copied whole, then this one member is cleared so that the copy does not
        // start with the template's value.
        copy.attachment.value = 0;
    }
    if (copy.flagWord & Flags::Light)
        copy.resourceSlots.graphicTree = t.resourceSlots.graphicTree;
    if (copy.flagWord & (Flags::ShapeInstance | Flags::ShapeInstanceB))
        CopyShapeInstance(&copy, &t);
    if (copy.flagWord & Flags::TriangleSets)
        CopyTriangleSetList(&copy, &t);
    if (copy.flagWord & Flags::FeatureBlock) {
        std::memcpy(copy.featureBlock, t.featureBlock, sizeof copy.featureBlock);
        std::copy(std::begin(t.categoryWords), std::end(t.categoryWords), copy.categoryWords);
    }

    // The set-up is copied before AddObject, so the copy already has it when it joins the world.
    if (t.flagWord & Flags::Animated)
        Animation::CopyAnimationSetUp(copy, t, world);
    world.AddObject(&copy, true);
    Rewind::RegisterObject(&copy);
    return &copy;
}

} // namespace Engine::World
