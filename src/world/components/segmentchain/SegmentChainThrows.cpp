#include "world/components/segmentchain/SegmentChainThrows.h"

#include "world/components/segmentchain/SegmentChain.h"

namespace Engine::World::SegmentChain {

bool ThrowTangents(const Math::Vec3&, const Math::Vec3&, const Math::Vec3&, float, Math::Vec3&, Math::Vec3&) {
    return false;
}

bool ThrowControlPoint(const Math::Vec3&, const Math::Vec3&, const Math::Vec3&, Math::Vec3&) {
    return false;
}

void Controller::PlanThrow(std::uint32_t, float) {}
void Controller::FeedOut() {}
void Controller::ReelIn() {}
void Controller::MoveHead(Segment&, float, float&) {}
void Controller::SetThrowRate(float, float, float, float, std::uint32_t) {}
void Controller::AdvanceProgress(float) {}
void Controller::SetUpAnimated(float) {}
void Controller::SetUpHang(bool) {}

} // namespace Engine::World::SegmentChain
