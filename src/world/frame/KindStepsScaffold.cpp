// Stand-in bodies of the kind operations until each kind's own code defines them: a kind links to no
// object and its step leaves everything as it is. (Tethers, kind 18, and the simple motion kinds 13, 26,
// 38, 42, 43 and 45 in world/components/motion/ have their own.)
#include "world/frame/KindSteps.h"

namespace Engine::World::Components {
namespace {
// The binding fields of a kind-22 payload that has none of its own yet.
std::int32_t unboundAnchorToken = 0;
std::uint8_t noSkip = 0;
} // namespace

void CollectObjectGroupObjects(ObjectGroup&, ObjectRefList&) {}
void UpdateObjectGroup(ObjectGroup&, float) {}

void UpdateKind19(SpringOffset&, vur::ziz::GameObject&, float, bool) {}

float Kind22WindFactor(const PendulumAttachment&) {
    return 0.0f;
}
std::int32_t& Kind22AnchorToken(PendulumAttachment&) {
    return unboundAnchorToken;
}
std::uint8_t& Kind22SkipNextStep(PendulumAttachment&) {
    noSkip = 0;
    return noSkip;
}
bool PrepareKind22(PendulumAttachment&, vur::ziz::GameObject&) {
    return false;
}
void SolveKind22Constraint(PendulumAttachment&, World::TransformValue&, const World::TransformValue&,
                           const World::TransformValue&, const Math::Vec3&, float, bool) {}
ObjectRef FollowChainTop(vur::ziz::GameObject&, bool) {
    return {};
}

bool ThreeLinkControllerStep(ThreeLinkController&, vur::ziz::GameObject&) {
    return false;
}
ThreeLinks ThreeLinkControllerResolve(ThreeLinkController&, vur::ziz::GameObject&) {
    return {};
}

void UpdateKind33(std::vector<BonePendulum>&, vur::ziz::GameObject&, float, bool) {}

void TransformElementsBoundObjects(SwingSet&, ObjectRefList&) {}
void StepTransformElements(SwingSet&, vur::ziz::GameObject&, const World::StepParameters&) {}

} // namespace Engine::World::Components
