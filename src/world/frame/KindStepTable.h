// The kind operations as the per-object update pass and frame update call them: a table of function
// pointers that holds the kinds' own functions (world/frame/KindSteps.h) unless a test installs another
// table for the length of a scope.
#pragma once

#include "world/frame/KindSteps.h"

namespace Engine::World::Frame {

namespace C = Components;

struct KindStepTable {
    decltype(&C::AttachmentInfoParent) attachmentInfoParent = &C::AttachmentInfoParent;
    decltype(&C::AttachmentInfoUpdate) attachmentInfoUpdate = &C::AttachmentInfoUpdate;
    decltype(&C::HandleBindingTarget) handleBindingTarget = &C::HandleBindingTarget;
    decltype(&C::UpdateHandleBinding) updateHandleBinding = &C::UpdateHandleBinding;
    decltype(&C::CollectObjectGroupObjects) collectObjectGroupObjects = &C::CollectObjectGroupObjects;
    decltype(&C::UpdateObjectGroup) updateObjectGroup = &C::UpdateObjectGroup;
    decltype(&C::CollectTetherDependencies) collectTetherDependencies = &C::CollectTetherDependencies;
    decltype(&C::SyncTetherPoints) syncTetherPoints = &C::SyncTetherPoints;
    decltype(&C::UpdateTether) updateTether = &C::UpdateTether;
    decltype(&C::UpdateKind19) updateKind19 = &C::UpdateKind19;
    decltype(&C::UpdateKind22) updateKind22 = &C::UpdateKind22;
    decltype(&C::ThreeLinkControllerStep) threeLinkControllerStep = &C::ThreeLinkControllerStep;
    decltype(&C::ThreeLinkControllerResolve) threeLinkControllerResolve = &C::ThreeLinkControllerResolve;
    decltype(&C::StepOscillation) stepOscillation = &C::StepOscillation;
    decltype(&C::KeyedCurveOwnerReference) keyedCurveOwnerReference = &C::KeyedCurveOwnerReference;
    decltype(&C::StepKeyedCurve) stepKeyedCurve = &C::StepKeyedCurve;
    decltype(&C::AdvanceKeyedCurveChannels) advanceKeyedCurveChannels = &C::AdvanceKeyedCurveChannels;
    decltype(&C::StepNoiseScale) stepNoiseScale = &C::StepNoiseScale;
    decltype(&C::StoreDisplayScale) storeDisplayScale = &C::StoreDisplayScale;
    decltype(&C::RestoreNoiseScaleBase) restoreNoiseScaleBase = &C::RestoreNoiseScaleBase;
    decltype(&C::UpdateKind33) updateKind33 = &C::UpdateKind33;
    decltype(&C::TransformElementsBoundObjects) transformElementsBoundObjects =
        &C::TransformElementsBoundObjects;
    decltype(&C::StepTransformElements) stepTransformElements = &C::StepTransformElements;
};

// The table in use: the installed one, else the kinds' own functions.
const KindStepTable& KindSteps();

// Installs a table until the scope ends, then puts the previous one back. Main thread only.
class ScopedKindSteps {
public:
    explicit ScopedKindSteps(const KindStepTable& table);
    ~ScopedKindSteps();
    ScopedKindSteps(const ScopedKindSteps&) = delete;
    ScopedKindSteps& operator=(const ScopedKindSteps&) = delete;

private:
    const KindStepTable* previous_;
};

} // namespace Engine::World::Frame
