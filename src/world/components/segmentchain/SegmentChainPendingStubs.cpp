// TEMPORARY: stand-ins for the stepping members until the stepping lands; removed on that merge.
#include "world/components/segmentchain/SegmentChain.h"

namespace Engine::World::SegmentChain {

void Controller::DetachSegments() {}
void Controller::ReattachSegments() {}
void Controller::PlaceSegments(bool) {}
void Controller::CaptureSnapshot(std::vector<TransformValue>& out) const {
    out.clear();
}
void Controller::UpdateAttachedSegments() {}
void Controller::OrientSegments() {}
void Controller::IntegrateSegment(Segment&, float, float&) {}
void Controller::UpdateSegmentDrag(float) {}
void Controller::UpdateTrail(bool) {}

} // namespace Engine::World::SegmentChain
