// The per-world update: the first pass over a world in each world step. It fixes the order in which the
// world's objects see the view, their animation values, their scripts, their dynamics, their collision
// contacts and the rewind recorder within one step; the passes themselves live with their subsystems.
#include "ai/code/Model.h"
#include "ai/code/VariableSet.h"
#include "ai/instances/Instance.h"
#include "ai/objects/ObjectEvents.h"
#include "animation/objects/AnimationPass.h"
#include "animation/tracks/TrackState.h"
#include "collision/contacts/CollisionStep.h"
#include "collision/contacts/ContactResponse.h"
#include "collision/contacts/SweptMotion.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "world/components/constraints/ConstraintDriver.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/RoomPortalPayload.h"
#include "world/components/sound/SoundVolumes.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/dynamics/Dynamics.h"
#include "world/frame/StepParameters.h"
#include "world/hierarchy/AttachedObjectPass.h"
#include "world/hierarchy/ParentWalk.h"
#include "world/objects/GameObject.h"
#include "world/rewind/Rewind.h"
#include "world/spatial/Broadphase.h"
#include "world/update/PassJournal.h"
#include "world/update/WorldAI.h"
#include "world/view/Portals.h"
#include "world/view/ViewFrustum.h"
#include "world/view/ViewVisibility.h"
#include "world/view/WorldView.h"

#include <algorithm>

namespace Engine::World {
namespace {

using vur::ziz::GameObject;
using vur::ziz::ObjectEntry;
using vur::ziz::WorldContainer;
namespace Flags = vur::ziz::ObjectFlags;

constexpr std::uint32_t ModifierListABit = 0x4000000;
constexpr std::uint32_t ModifierSwitchedOff = 0x2000000;

bool RecorderPlaysBack() {
    const Rewind::Clock* recorder = Rewind::Current();
    return recorder && recorder->state >= 3 && recorder->state <= 5;
}

// Steps 1 to 3: the frustum of the world's view, the pass-0 visibility and the view bytes of the objects
// drawn (the forced-hidden byte is the visibility's and stays as it is).
void UpdateView(WorldContainer& w) {
    NotePass("view");
    Math::Transform::Value view;
    if (w.view.cameraObject)
        view = w.view.cameraObject->worldTransform.matrix;
    else
        std::copy(&w.view.viewMatrix.m[0][0], &w.view.viewMatrix.m[0][0] + 16, &view.m[0][0]);
    const float fov = w.EffectiveFov();
    const ViewFrustum frustum = BuildViewFrustum(view, fov);
    QueryObjectsInView(&w, &view, fov, 0);
    for (const ObjectEntry& entry : w.drawList) {
        if (!entry.IsValid())
            continue;
        GameObject& o = *entry.object;
        const ObjectViewBytes next =
            UpdateObjectViewState(o, ViewTransformMode::Interpolated, w.sizeThreshold, frustum,
                                  {o.bytes.projectedSize, o.bytes.culled, o.bytes.forcedHidden});
        o.bytes.projectedSize = next.projectedSize;
        o.bytes.culled = next.culled;
    }
}

// Step 7: the sound volumes and room and portal records of the scripted objects of modifier list A.
void StepModifierListA(WorldContainer& w) {
    NotePass("modifier list A");
    for (std::size_t i = 0; i < w.modifierListA.size(); ++i) {
        const ObjectEntry entry = w.modifierListA[i];
        if (!entry.IsValid())
            continue;
        GameObject& o = *entry.object;
        if (!(o.flagWord & Flags::Behaviour) || !o.animation.aiEnabled)
            continue;
        for (std::size_t m = 0; m < o.modifiers.size(); ++m) {
            Components::Modifier* modifier = o.modifiers[m];
            if (!modifier || !(modifier->flags & ModifierListABit) || (modifier->flags & ModifierSwitchedOff))
                continue;
            if (modifier->kind == 15) {
                if (auto* payload = Components::PayloadAs<SoundVolumes::TriggerPayload>(*modifier))
                    SoundVolumes::Update(o, *modifier, *payload);
            } else if (modifier->kind == 36) {
                if (auto* payload = Components::PayloadAs<Components::RoomPortalPayload>(*modifier))
                    RegisterPortalRecord(&o, *payload);
            }
        }
    }
}

// Step 8: objects listed since the last fill that have a collision volume but no broad-phase slot.
void FillBroadphase(WorldContainer& w) {
    NotePass("broadphase fill");
    Broadphase& broadphase = w.broadphase;
    broadphase.removalCount = 0;
    for (const ObjectEntry& entry : w.listedObjects) {
        if (broadphase.endpointCount >= Broadphase::MaxEndpoints)
            break;
        if (!entry.IsValid())
            continue;
        GameObject& o = *entry.object;
        if ((o.stateWord & vur::ziz::StateBits::TriangleVolume) && o.headerId == 0xFFFF)
            Broadphase::AddVolume(broadphase, o);
    }
    w.objectsChanged = 0;
}

// Step 11: whether an ancestor reached through objects with the hierarchy flag is a part root. A parent
// link met twice ends the walk without one.
bool HangsOnPartObject(GameObject& o) {
    ParentWalk walk;
    walk.Visit(&o);
    for (GameObject* p = o.attachParent; p && walk.Visit(p); p = p->attachParent) {
        if (p->flagWord & Flags::PartObject)
            return true;
        if (!p->hierarchyFlag)
            return false;
    }
    return false;
}

// Steps 10 and 11: the recorder's playback (once per world step: it plays back every world's recorded
// objects), then the attached-object list and the part-attached list built again from the listed objects'
// flag words (playback may have changed them).
void PlayBackRewind(WorldContainer& w, bool& rewindStepped) {
    if (!rewindStepped) {
        rewindStepped = true;
        NotePass("rewind world step");
        Rewind::WorldStep();
    }
    NotePass("rebuild attached lists");
    w.attachedList.clear();
    for (ObjectEntry& entry : w.listedObjects) {
        if (!entry.IsValid())
            continue;
        entry.value = entry.object->flagWord;
        if (entry.value & Flags::Attached)
            w.attachedList.push_back({entry.object, entry.value});
    }
    w.partAttachedList.clear();
    for (const ObjectEntry& entry : w.attachedList) {
        if (!entry.IsValid())
            continue;
        GameObject* o = entry.object;
        if ((o->flagWord & Flags::PartObject) || !(o->flagWord & Flags::Attached) || !HangsOnPartObject(*o))
            continue;
        const bool listed = std::any_of(w.partAttachedList.begin(), w.partAttachedList.end(),
                                        [o](const ObjectEntry& e) { return e.object == o; });
        if (!listed)
            w.partAttachedList.push_back({o, 0});
    }
}

// Step 12: the value-key programs of the objects with an animation values record.
void RunAnimationValues(WorldContainer& w) {
    NotePass("animation values");
    Animation::PassRegisters& registers = Animation::Registers();
    GameObject* const before = registers.currentObject;
    registers.running = true;
    for (std::size_t i = 0; i < w.modelList.size(); ++i) {
        const ObjectEntry entry = w.modelList[i];
        registers.currentObject = entry.object;
        if (!entry.IsValid())
            continue;
        GameObject& o = *entry.object;
        if (!o.state.active || o.state.removed || !o.animation.aiEnabled || !o.animationValues)
            continue;
        if (o.behaviour.settings[0] && o.bytes.projectedSize == 0)
            continue;
        registers.record = o.animationValues;
        registers.firstEntry =
            o.animationValues->channelStates.empty() ? nullptr : o.animationValues->channelStates.data();
        registers.mirroredPose = (o.flagWord & Flags::FollowsOffset) ? &o.attachmentOffset : nullptr;
        Animation::RunValuePrograms(o.animationValues, nullptr);
    }
    registers.currentObject = before;
    registers.record = nullptr;
    registers.firstEntry = nullptr;
    registers.mirroredPose = nullptr;
    registers.running = false;
}

// Step 13.
void PlayAnimatedObjects(WorldContainer& w) {
    NotePass("animation playback");
    for (std::size_t i = 0; i < w.animatedList.size(); ++i) {
        const ObjectEntry entry = w.animatedList[i];
        if (!entry.IsValid())
            continue;
        GameObject* o = entry.object;
        if (o->hierarchyFlag && (o->flagWord & Flags::Animated) && o->state.active)
            Animation::PlayObject(o);
    }
}

// Step 16: event 2 to the scripted objects whose variable set handles it; the number delivered.
int SendStepEvent(WorldContainer& w) {
    if (!Core::App().mainLoopRunning || w.aiList.empty())
        return 0;
    NotePass("event 2");
    int sent = 0;
    for (std::size_t i = 0; i < w.aiList.size(); ++i) {
        const ObjectEntry entry = w.aiList[i];
        if (!entry.IsValid())
            continue;
        GameObject* o = entry.object;
        if (!o->state.active || !o->aiInstance || !o->aiInstance->model)
            continue;
        const AI::VariableSet* set = o->aiInstance->model->variableSet;
        if (!set || std::min<std::size_t>(set->handlers.size(), set->handlerCount) <= 2 || !set->handlers[2])
            continue;
        sent += AI::SendObjectEvent(o, 2, false) ? 1 : 0;
    }
    return sent;
}

// Step 14, with the pass flag set while it runs (cleared also when a script's failure leaves it).
void RunAIPass(WorldContainer& w) {
    struct RunningFlag {
        RunningFlag() { AIPassState().passRunning = 1; }
        ~RunningFlag() { AIPassState().passRunning = 0; }
    } running;
    RunWorldAI(w);
}

void UpdateAttached(WorldContainer& w) {
    NotePass("attached objects");
    UpdateAttachedObjects(w);
}

} // namespace

void UpdateWorld(WorldContainer& w, std::pmr::memory_resource& scratch) {
    Animation::AnimatedObjectPass animated(scratch);
    UpdateWorld(w, scratch, animated);
}

void UpdateWorld(WorldContainer& w, std::pmr::memory_resource& scratch,
                 Animation::AnimatedObjectPass& animated) {
    WorldStepShared step(animated);
    UpdateWorld(w, scratch, step);
}

void UpdateWorld(WorldContainer& w, std::pmr::memory_resource& scratch, WorldStepShared& step) {
    Animation::AnimatedObjectPass& animated = step.animated;
    UpdateView(w);
    Session().currentWorld = &w;
    if (w.aiListUnsorted) {
        NotePass("sort AI list");
        w.SortAiList();
        w.aiListUnsorted = 0;
    }
    if (Session().broadphaseRefresh) {
        NotePass("broadphase update");
        Broadphase::Update(&w);
    }
    StepModifierListA(w);
    if (w.objectsChanged)
        FillBroadphase(w);

    const bool playsBack = RecorderPlaysBack();
    if (playsBack) {
        PlayBackRewind(w, step.rewindStepped);
        UpdateAttached(w);
    } else {
        RunAnimationValues(w);
        PlayAnimatedObjects(w);
        NotePass("AI");
        RunAIPass(w);
        UpdateAttached(w);
        NotePass("dynamics");
        Dynamics::RunPass(w);
        NotePass("collision step");
        Collision::RunCollisionStep(w);
        NotePass("sweep fast bodies");
        Collision::SweepFastBodies(w);
        NotePass("contact response");
        Collision::ApplyContactResponse(w);
        UpdateAttached(w);
        if (SendStepEvent(w) != 0)
            UpdateAttached(w);
    }

    // The step context: read again after the rewind step, which may have ended the playback.
    const Core::Clock::State& clock = Core::Clock::Data();
    const Rewind::Clock* recorder = Rewind::Current();
    StepParameters parameters;
    parameters.delta = clock.thisStepSeconds;
    parameters.time = playsBack && recorder
                          ? static_cast<float>(static_cast<double>(recorder->clockMicros) * 1e-6)
                          : static_cast<float>(Core::Clock::GameSeconds());
    parameters.rewinding = playsBack ? 1 : 0;
    parameters.rewindRate = 1.0f;
    parameters.signedDelta = clock.thisStepSeconds;
    parameters.clockSeconds = 0.0f;
    parameters.playerWorldKey = 0;
    ActivationGroup context(parameters, &scratch);

    NotePass("constraint controllers", &context);
    Components::ConstraintDriver::UpdateWorld(context, w);
    NotePass("animated objects", &context);
    animated.Run(w, context);
    NotePass("part-attached transforms");
    for (std::size_t i = 0; i < w.partAttachedList.size(); ++i) {
        const ObjectEntry entry = w.partAttachedList[i];
        if (entry.IsValid())
            entry.object->UpdateAttachedTransform();
    }
    if (w.view.projection) {
        NotePass("camera capture");
        w.CaptureCameraTransform();
    }
}

} // namespace Engine::World
