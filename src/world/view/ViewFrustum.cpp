/*
 * Builds a camera's view volume from its transform and a view angle, then answers whether spheres
 * and boxes may be seen and how large they appear. BuildViewFrustum takes its axes from ViewBasis
 * and derives four side planes through the eye plus the detail scale. The tests and DetailLevel
 * only read those fields, so the frustum has to be built first. The tests are conservative: an
 * object just outside can still pass.
 */
#include "world/view/ViewFrustum.h"

#include "core/math/FastTrig.h"

#include <cmath>

namespace Engine::World {
namespace {

// All four planes must pass, so the order decides only how early a test can stop, not its result.
constexpr int PlaneOrder[4] = {3, 2, 0, 1};

float Sign(float v) {
    return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
}

bool Near(const Math::Vec3& a, const Math::Vec3& b) {
    return std::fabs(a.x - b.x) <= 1e-4f && std::fabs(a.y - b.y) <= 1e-4f && std::fabs(a.z - b.z) <= 1e-4f;
}

// The corner of [lo, hi] that lies furthest along n.
Math::Vec3 FarCorner(const Math::Vec3& lo, const Math::Vec3& hi, const Math::Vec3& n) {
    return {n.x >= 0.0f ? hi.x : lo.x, n.y >= 0.0f ? hi.y : lo.y, n.z >= 0.0f ? hi.z : lo.z};
}

} // namespace

void ViewBasis(const Math::Transform::Value& view, Math::Vec3 (&axes)[3]) {
    const Math::Vec3 a0 = view.Axis(0);
    const Math::Vec3 a1 = view.Axis(1);
    // Snapping a nearly unrotated view to exact axes keeps rounding noise out of the planes.
    if (Near(a0, {1, 0, 0}) && Near(a1, {0, 1, 0})) {
        axes[0] = {1, 0, 0};
        axes[1] = {0, 1, 0};
        axes[2] = {0, 0, 1};
        return;
    }
    axes[0] = Math::Normalize3(a0);
    axes[2] = Math::Normalize3(Math::Cross(axes[0], a1));
    axes[1] = Math::Normalize3(Math::Cross(axes[2], axes[0]));
}

ViewFrustum BuildViewFrustum(const Math::Transform::Value& view, float v) {
    ViewFrustum frustum;
    frustum.eye = view.Translation();
    Math::Vec3 axes[3];
    ViewBasis(view, axes);
    // The camera looks along its negated second axis with its third axis up, as the renderers' view
    // matrices do. Plane normals in (right, up, ahead) coordinates.
    const Math::Vec3 ahead = -axes[1];
    frustum.direction = ahead;
    const float c = Math::FastCos(v / 2.0f);
    const float s = Math::FastSin(v / 2.0f);
    // Normals point inward. With v at 90 degrees c and s are both about 0.707, so plane 0 keeps
    // points whose up is at least -ahead. The same angle bounds both directions; no aspect ratio
    // enters.
    const Math::Vec3 local[4] = {{0, c, s}, {0, -c, s}, {-c, 0, s}, {c, 0, s}};
    for (int i = 0; i < 4; ++i)
        frustum.planes[i] = axes[0] * local[i].x + axes[2] * local[i].y + ahead * local[i].z;
    frustum.detailScale = 0.5f / std::tan(v / 2.0f);
    frustum.detailMaximum = 255.0f;
    return frustum;
}

bool ViewFrustum::ContainsSphere(const Math::Vec3& centre, float radius) const {
    for (int index : PlaneOrder) {
        const Math::Vec3& n = planes[index];
        // This is a corner of the enclosing cube, so a sphere up to about 1.73 radii outside a
        // plane can still pass.
        const Math::Vec3 p{centre.x + Sign(n.x) * radius, centre.y + Sign(n.y) * radius,
                           centre.z + Sign(n.z) * radius};
        if (Math::Dot(n, p - eye) < 0.0f)
            return false;
    }
    return true;
}

bool ViewFrustum::ContainsBounds(const vur::ziz::ObjectBounds& bounds, const TransformValue& transform,
                                 std::uint32_t options) const {
    const float* box = bounds.working;
    const Math::Vec3 translation = transform.matrix.Translation();
    if (vur::ziz::BoundsAreSphere(bounds)) {
        Math::Vec3 centre{box[0], box[1], box[2]};
        if (options & FrustumRotateSphere) {
            Math::Vec3 turned;
            Math::Transform::RotateVector(turned, transform.matrix, transform.flags, centre);
            centre = turned;
        }
        return ContainsSphere(centre + translation, box[3]);
    }
    // A box is only moved, never turned, so its extents must already follow the world axes.
    const Math::Vec3 lo = translation + Math::Vec3{box[0], box[1], box[2]};
    const Math::Vec3 hi = translation + Math::Vec3{box[3], box[4], box[5]};
    // Rejects a box only when even its furthest corner is nearer than nearValue; spheres skip this
    // test.
    if (Math::Dot(direction, FarCorner(lo, hi, direction) - eye) < nearValue)
        return false;
    for (int index : PlaneOrder) {
        const Math::Vec3& n = planes[index];
        if (Math::Dot(n, FarCorner(lo, hi, n) - eye) < 0.0f)
            return false;
    }
    return true;
}

std::uint8_t ViewFrustum::DetailLevel(const vur::ziz::ObjectBounds* bounds, bool secondBox,
                                      float squaredDistance) const {
    if (!bounds || !(squaredDistance > 0.0f) || !std::isfinite(squaredDistance))
        return 255;
    float b = 0.0f;
    if (vur::ziz::BoundsAreSphere(*bounds)) {
        b = bounds->working[3] * bounds->working[3];
    } else {
        const float* box = secondBox ? bounds->view : bounds->working;
        const float dx = box[3] - box[0], dy = box[4] - box[1], dz = box[5] - box[2];
        b = dx * dx + dy * dy + dz * dz;
    }
    // With detailScale 0.5, radius 2 and squared distance 100 this is 255 x 0.1 = 25.5, returned
    // as 25.
    const float size = 255.0f * std::sqrt(detailScale * detailScale * b / squaredDistance);
    if (!std::isfinite(size))
        return 255;
    if (size < 1.0f)
        return 1;
    if (size > 255.0f)
        return 255;
    return static_cast<std::uint8_t>(size);
}

} // namespace Engine::World
