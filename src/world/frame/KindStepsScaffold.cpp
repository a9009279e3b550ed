// Stand-in bodies of the kind operations until each kind's own code defines them: a kind links to no
// object and its step leaves everything as it is. (Tethers, follow chains, spring offsets, pendulums,
// three-link controllers, bone pendulums and swing sets have their own.)
#include "world/frame/KindSteps.h"

namespace Engine::World::Components {
ObjectRef AttachmentInfoParent(const AttachmentInfo&) {
    return {};
}
void AttachmentInfoUpdate(AttachmentInfo&, vur::ziz::GameObject&, float) {}

ObjectRef HandleBindingTarget(const HandleBinding&) {
    return {};
}
void UpdateHandleBinding(HandleBinding&, vur::ziz::GameObject&) {}

void StepOscillation(Oscillation&, vur::ziz::GameObject&, const World::StepParameters&) {}

ObjectRef KeyedCurveOwnerReference(const KeyedCurve&) {
    return {};
}
void StepKeyedCurve(KeyedCurve&, vur::ziz::GameObject&, const World::StepParameters&) {}
void AdvanceKeyedCurveChannels(KeyedCurve&, vur::ziz::GameObject&, const World::StepParameters&) {}

bool StepNoiseScale(ScaleFactors&, vur::ziz::GameObject&, const World::StepParameters&) {
    return false;
}
void StoreDisplayScale(vur::ziz::GameObject&) {}
void RestoreNoiseScaleBase(ScaleFactors&, vur::ziz::GameObject&, bool) {}

} // namespace Engine::World::Components
