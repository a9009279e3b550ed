/*
 * Brings an object back to its first state within the current world, and spawns copies of
 * templates that pass through the same reset. ResetObjectState works from bindings and script
 * variables through collision, attachment, animation and dynamics to the hidden and removed
 * states. Several of these steps can run code that destroys the object, so a shared reference
 * keeps its block readable and liveness is tested again after them. SpawnAndActivate places a copy
 * first and resets it second, and gives null when the copy does not survive.
 */
#include "world/objects/ObjectReset.h"

#include "ai/instances/Instance.h"
#include "ai/objects/MessageInbox.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/sets/AnimationSet.h"
#include "animation/tracks/TrackState.h"
#include "collision/shapes/CollisionSet.h"
#include "collision/shapes/ObjectVolume.h"
#include "collision/shapes/ShapeSet.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "resources/GameResourceLoader.h"
#include "world/components/constraints/ConstraintDriver.h"
#include "world/components/framework/ModifierLookup.h"
#include "world/containers/Containers.h"
#include "world/containers/ObjectLists.h"
#include "world/containers/WorldSession.h"
#include "world/frame/StepParameters.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectDestruction.h"
#include "world/objects/ObjectRegistry.h"
#include "world/objects/ObjectSpawn.h"
#include "world/rewind/Rewind.h"
#include "world/spatial/Broadphase.h"

#include <algorithm>
#include <iterator>

namespace Engine::World {
namespace {

using vur::ziz::GameObject;
using vur::ziz::WorldContainer;
namespace Flags = vur::ziz::ObjectFlags;

constexpr std::uint32_t ResetDynamicsFlags = 0x80000041u;
constexpr std::uint32_t DynamicsRecordBits = 0x00C00000u;
constexpr std::uint32_t FullEnableMask = 0xFF;
// The modifier kind that an activated copy sets for its first entry.
constexpr std::uint32_t ActivatedModifierKind = 23;

// A session world that is no longer alive counts as none, so callers test only for null.
WorldContainer* LiveCurrentWorld() {
    WorldContainer* world = Session().currentWorld;
    return IsWorldAlive(world) ? world : nullptr;
}

// The collision members go back to their first state; a flag whose member is missing goes.
void ResetCollision(GameObject& o) {
    if (o.stateWord & vur::ziz::StateBits::TracksOverlaps)
        o.contacts.clear();
    if (o.flagWord & (Flags::ShapeInstance | Flags::ShapeInstanceB)) {
        if (Collision::ShapeSet* set = o.shapeSet) {
            set->usedSlotMask = 0xFFFF;
            set->alternativeMask = 0;
            // Taking the present transform as the previous one leaves no movement between the two
            // after the reset.
            set->previousTransform = o.worldTransform;
        } else {
            o.flagWord &= ~(Flags::ShapeInstance | Flags::ShapeInstanceB);
        }
    }
    if (o.flagWord & Flags::TriangleSets) {
        if (Collision::CollisionSet* set = o.collisionSet) {
            set->enableMask = FullEnableMask;
            // Parts may be null, and only mesh parts have their saved shape restored here.
            for (Collision::CollisionPart* part : set->parts)
                if (part && part->kind == Collision::PartKind::Mesh)
                    part->RestoreSavedShape();
        } else
            o.flagWord &= ~Flags::TriangleSets;
    }
}

// The step values that the part objects' constraint drivers see during a reset: one fixed step at the
// game time, or at the rewind clock while the recorder plays back.
StepParameters ResetStepParameters() {
    StepParameters parameters;
    parameters.delta = Core::Clock::FixedStepSeconds;
    const Rewind::Clock* recorder = Rewind::Current();
    if (recorder && recorder->state >= 3 && recorder->state <= 5) {
        // Converted in double and narrowed last, because a long microsecond count exceeds a
        // float's exact range: 2500000 gives 2.5 seconds.
        parameters.time = static_cast<float>(static_cast<double>(recorder->clockMicros) * 1e-6);
        parameters.rewinding = 1;
    } else {
        parameters.time = static_cast<float>(Core::Clock::GameSeconds());
    }
    parameters.rewindRate = 1.0f;
    parameters.signedDelta = Core::Clock::FixedStepSeconds;
    return parameters;
}

// The blend and layer values go back to their first values, except that the layer byte becomes 0; of
// the layers only the main one may stay active.
void ResetBlendValues(vur::ziz::AnimationState& a) {
    a.blendWeight = 1;
    a.blendIndex = 0xFFFF;
    a.layerIndex = 0xFFFF;
    a.layerByte = 0;
    a.secondLayerIndex = 0xFFFF;
    a.layerEnabled = 1;
    // Keeps the main layer's bit alone. RestartMainLayer tests that bit next, so an inactive main
    // layer stays inactive.
    a.playback.layerFlags &= Animation::LayerFlags::MainActive;
}

// The main layer starts again from the layer weight: the object's own layer when it plays slots, else a
// layer holding its single track state.
void RestartMainLayer(GameObject& o) {
    Animation::ObjectAnimationState& play = o.animation.playback;
    if (!(play.layerFlags & Animation::LayerFlags::MainActive))
        return;
    // A temporary group around the object's single track state lets both cases share the code
    // below. It only has to last until this function returns.
    Animation::TrackGroup single;
    Animation::TrackGroup* layer = nullptr;
    if (Animation::HasAnimationSlots(o) && play.mainLayer.states[0]) {
        layer = &play.mainLayer;
    } else if (o.animation.trackState) {
        single.states[0] = o.animation.trackState;
        layer = &single;
    }
    // With neither slots nor a track state there is nothing to restart, and the restarted mark
    // stays unset.
    if (!layer)
        return;
    const std::size_t count = layer->Count();
    for (std::size_t i = 0; i < count; ++i)
        Animation::ResetChannelStates(layer->states[i]);
    Animation::TrackGroup::SetStartTime(*layer, o.animation.layerWeight);
    play.restarted = 1;
}

// The part objects sit on their owner's child transforms again, and their constraint drivers follow.
void PlaceParts(GameObject& o, ActivationGroup& group) {
    // The smallest of four counts ends the loop: 5 bones, 3 parts and 2 child transforms place 2
    // parts. Part k belongs to child transform k, so a dead part is skipped without shifting the
    // others.
    const std::uint32_t count = o.ActiveBoneCount();
    for (std::uint32_t k = 0; k < count && k < o.animation.partList.parts.size(); ++k) {
        if (k >= o.childTransformCount || k >= o.childTransforms.size())
            break;
        GameObject* part = o.animation.partList.parts[k];
        if (!part || !Objects::IsLive(part))
            continue;
        part->ComputeChildTransform(&o, o.childTransforms[k]);
        // Runs after the part is placed, so the driver works from the new transform.
        Components::ConstraintDriver::Update(group, part);
    }
}

// Restarts the animation from its first values; false when the object went away meanwhile.
bool RestartAnimation(GameObject& o) {
    const StepParameters parameters = ResetStepParameters();
    // One group serves all the parts, so their drivers see the same step values.
    ActivationGroup group(parameters);
    ResetBlendValues(o.animation);
    RestartMainLayer(o);

    Animation::ObjectAnimationState& play = o.animation.playback;
    if (play.slots)
        Animation::AnimationSlots::CommitPending(*play.slots, false);
    if (play.defaultPartBinding) {
        // The default binding is put back before the parts are bound again, as the rebinding takes
        // only the object and must find it there.
        play.currentPartBinding = play.defaultPartBinding;
        Animation::RebindObjectParts(&o);
    }
    o.RestoreSavedChildren();
    // Restoring children can end the object's life. The caller's shared reference keeps the block,
    // so the flag can still be read.
    if (!Objects::IsLive(&o))
        return false;
    if (!o.animation.partList.parts.empty()) {
        PlaceParts(o, group);
        if (!Objects::IsLive(&o))
            return false;
    }
    Render::ObjectTransition& transition = o.animation.transition;
    // Drops the object that a script had set for the first link and marks the transition to be
    // taken at once.
    if (transition.links.scriptSet[0]) {
        transition.links.objects[0] = nullptr;
        transition.takeAtOnce = 1;
    }
    if (Animation::HasAnimationSlots(o))
        Animation::RequestObjectAnimation(&o, 0, Core::CurrentGame() != 0 ? 1 : 0, nullptr);
    return Objects::IsLive(&o);
}

// The object must have a dynamics record; the caller checks this.
void ResetDynamics(GameObject& o) {
    Dynamics::State& d = *o.dynamics;
    d.inverseMass = 1.0f;
    d.value32 = 0;
    d.scriptVector = {};
    d.horizontalLimit = d.verticalLimit = Dynamics::NearMax;
    o.SetDynamicsFlags(ResetDynamicsFlags);
    // Clears two bits and keeps the rest: 0x00F00001 becomes 0x00300001.
    d.recordFlags &= ~DynamicsRecordBits;
}

} // namespace

// Gives false for a null or unregistered object, without a live current world, or when the object
// goes away on the way; in the last case the later steps have not run. A fresh object skips
// RebindAfterLoad.
bool ResetObjectState(GameObject* object, bool fresh) {
    // Held until return, so that the liveness tests below read a block that still exists even
    // after the object was unregistered.
    const std::shared_ptr<GameObject> keep = Objects::SharedFromPointer(object);
    if (!keep)
        return false;
    WorldContainer* world = LiveCurrentWorld();
    if (!world)
        return false;
    GameObject& o = *object;
    o.bytes.projectedSize = world->viewBytes.projectedSize;
    o.bytes.culled = world->viewBytes.culled;
    o.bytes.forcedHidden = world->viewBytes.forcedHidden;
    o.interpolation = Render::Interpolation::ObjectHistory{};
    if (!fresh) {
        o.RebindAfterLoad();
        if (!Objects::IsLive(&o))
            return false;
    }

    if (o.flagWord & Flags::Scripted) {
        // Breaking bindings can send events to the other objects, whose handling may remove this
        // one; hence the test that follows.
        if (Core::CurrentGame() == 2)
            Objects::BreakAllBindings(&o);
        if (!Objects::IsLive(&o))
            return false;
        AI::ResetInstanceVariables(o.aiInstance, false, Session().worldScriptInstance);
    }
    if (o.flagWord & Flags::AnimationValues)
        Animation::ResetChannelStates(o.animationValues);
    if ((o.flagWord & Flags::Inbox) && o.resourceSlots.inbox)
        o.resourceSlots.inbox->count = 0;
    Collision::UpdateObjectVolume(&o, 1);
    // The id is range-checked before it indexes the slots, and the slot must hold this very
    // object, or another object's volume would be removed.
    if (o.headerId < Broadphase::SlotCount && world->broadphase.slots[o.headerId] == &o)
        Broadphase::RemoveVolume(*world, o);
    if (o.animation.aiEnabled && o.behaviourPrepared)
        ResetCollision(o);
    // An attached object returns to its own parent, whatever it was attached to since; without a
    // parent its attachment state becomes -1.
    if ((o.flagWord & Flags::Attached) && o.hierarchyFlag) {
        if (o.parent)
            o.attachParent = o.parent;
        else
            o.SetAttachmentState(-1);
    }
    if ((o.flagWord & Flags::Animated) && !RestartAnimation(o))
        return false;
    if ((o.flagWord & Flags::Dynamics) && o.dynamics)
        ResetDynamics(o);
    if (o.state.excluded) {
        // The mark is cleared before the world lists the object again, so listing sees it as
        // included.
        o.state.excluded = 0;
        world->ListObject(&o);
    }
    if (o.animation.aiEnabled)
        o.behaviour.settings[1] = 0;
    o.state.ownTransform = 0;
    o.activatedOnce = 0;
    o.state.hiddenPass0 = 0;
    o.bytes.forcedHidden = 0;
    if (o.state.startsHidden) {
        o.state.hidden = 1;
    } else if (o.state.hidden) {
        // Only an object that was hidden is listed for drawing again; one already visible is left
        // alone, which avoids entering it a second time. The removed state below follows the same
        // pattern.
        o.state.hidden = 0;
        world->ListForDrawing(&o);
    }
    if (o.state.startsRemoved) {
        o.state.removed = 1;
    } else if (o.state.removed) {
        o.state.removed = 0;
        world->ListObject(&o);
    }
    if (o.animation.aiEnabled)
        o.behaviour.packed = static_cast<std::uint16_t>(o.behaviour.packedCopy);
    return Objects::IsLive(&o);
}

// Spawns without a position and without a reset; LivePointer turns a copy that is already gone
// into null.
GameObject* SpawnCopyInCurrentWorld(GameObject* templateObject) {
    WorldContainer* world = LiveCurrentWorld();
    Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    if (!Objects::LivePointer(templateObject) || !world || !loader)
        return nullptr;
    return Objects::LivePointer(SpawnObjectFromTemplate(*loader, *world, *templateObject, 0, 0, nullptr));
}

GameObject* SpawnAndActivate(GameObject* templateObject, const float* position,
                             const TransformValue& transform) {
    WorldContainer* world = LiveCurrentWorld();
    Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    if (!Objects::LivePointer(templateObject) || !world || !loader)
        return nullptr;
    GameObject* copy =
        Objects::LivePointer(SpawnObjectFromTemplate(*loader, *world, *templateObject, 0, 0, position));
    if (!copy)
        return nullptr;
    if (copy->flagWord & Flags::InitialTransform) {
        copy->initialTransform = transform;
        if (copy->flagWord & Flags::FollowsOffset)
            copy->attachmentOffset = transform;
        if ((copy->flagWord & Flags::Attached) && Objects::LivePointer(copy->parent)) {
            // An attached copy stores its start relative to the parent. With unrotated transforms,
            // a parent at x = 10 and a wanted x = 12 give a relative x of 2.
            const TransformValue relative = Compose(transform, Inverse(copy->parent->worldTransform));
            SetMatrixAndFlags(copy->initialTransform, relative);
        }
    }
    // Comes before the reset, which copies the world transform into the shape set and updates the
    // volume.
    copy->FollowParent();
    if (!ResetObjectState(copy, true)) {
        // A failed reset can leave a live, half-reset copy in the world, so it is taken out again
        // before null is returned.
        if (Objects::IsLive(copy))
            RemoveAndDestroyObject(copy);
        return nullptr;
    }
    // The copy moves to the template's home world only while that world is alive; otherwise it
    // stays where it was spawned.
    if (IsWorldAlive(templateObject->homeWorld))
        RehomeObject(copy, templateObject);
    ForEachModifierOfKind(copy, ActivatedModifierKind, 0, false, 255);
    // Asked again because the modifier step may have removed the copy.
    return Objects::LivePointer(copy);
}

void RemoveAndDestroyObject(GameObject* object) {
    if (!Objects::LivePointer(object))
        return;
    // The object leaves the worlds first, while it is still intact, so their lists do not keep a
    // pointer to a destroyed object.
    RemoveFromWorlds(object);
    DestroyObject(object, 0);
}

} // namespace Engine::World
