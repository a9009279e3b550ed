// The throw curves of a segment chain's mode 3: the two tangents of the curve through an apex and the
// control point of the quadratic curve. The controller's planning, feeding, reeling and head motion are
// its member functions (SegmentChain.h).
#pragma once

#include "core/math/Vector.h"

namespace Engine::World::SegmentChain {

// The tangents A and B of start + A t + B t^2 through the apex at t = 0.75 and reaching end at t = 1, the
// apex lying at the given reach from C; false for degenerate geometry or a result that is not finite.
bool ThrowTangents(const Math::Vec3& c, const Math::Vec3& start, const Math::Vec3& end, float reach,
                   Math::Vec3& first, Math::Vec3& second);
// Where the line of the lead's last step meets the plane through start + 0.75 (end - start) with normal
// end - start; false when there is no such point.
bool ThrowControlPoint(const Math::Vec3& start, const Math::Vec3& previous, const Math::Vec3& end,
                       Math::Vec3& point);

} // namespace Engine::World::SegmentChain
