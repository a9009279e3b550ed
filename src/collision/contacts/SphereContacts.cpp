/*
 * Finds where a collider sphere meets a triangle, a box or an upright cylinder. The box and
 * cylinder tests first follow the centre from its previous position as a ray, then fall back to a
 * static overlap when the ray misses. The capsule test picks candidate points on the triangle and
 * lets ContactInsideCapsule accept or reject them. SweptSphereTriangle chains the face and edge
 * helpers and ends with its own vertex test. Outputs may be written before the last check fails,
 * so they mean something only after a true result.
 */
#include "collision/contacts/SphereContacts.h"

#include "collision/primitives/Primitives.h"

#include <cfloat>
#include <cmath>

namespace Engine::Collision {
namespace {

using Math::Dot;
using Math::Normalize3;

// Indices into the {v0, v1, v2} array, in winding order, with the code reported for a touch along
// the edge.
struct TriangleEdge {
    int a;
    int b;
    std::uint32_t code;
};

constexpr TriangleEdge Edge01{0, 1, TriangleFeature::Edge01};
constexpr TriangleEdge Edge12{1, 2, TriangleFeature::Edge12};
constexpr TriangleEdge Edge20{2, 0, TriangleFeature::Edge20};

// Exact comparison without a tolerance: it catches only vectors that have no direction to
// normalize.
bool Zero(const Vec3& v) {
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

} // namespace

bool SphereTriangleContact(const Vec3& centre, float radius, const Vec3& v0, const Vec3& v1, const Vec3& v2,
                           const Vec3& normal, Vec3& point, std::uint32_t& code) {
    // The diameter runs from the top, on the normal's side, to the opposite pole. With radius 0.5
    // and the centre 0.3 above the plane, w = -1 and d = -0.8, so the plane is crossed at 0.8 of
    // the diameter.
    const Vec3 top = centre + normal * radius;
    const Vec3 m = normal * (-2.0f * radius);
    const float w = Dot(normal, m);
    const float d = Dot(normal, v0 - top);
    TriangleEdge order[3] = {Edge01, Edge12, Edge20};
    // The w test keeps a near-zero radius out of the division. The limits are strict, so a sphere
    // that just touches the plane with a pole goes on to the edge tests.
    if (!(std::fabs(w) < 1e-5f) && d / w > 0.0f && d / w < 1.0f) {
        const Vec3 x = top + m * (d / w);
        std::uint8_t failing = 0;
        if (PointInTriangle(x, v0, v1, v2, normal, &failing)) {
            point = x;
            code = TriangleFeature::Face;
            return true;
        }
        // The first edge touched ends the loop below, so the edge that PointInTriangle reports as
        // failed is tried first. With failing 1 that is V1-V2; any other value but 2 keeps the
        // default order.
        if (failing == 1) {
            order[0] = Edge12, order[1] = Edge01, order[2] = Edge20;
        } else if (failing == 2) {
            order[0] = Edge20, order[1] = Edge01, order[2] = Edge12;
        }
    }
    const Vec3 vertices[3] = {v0, v1, v2};
    for (const TriangleEdge& edge : order) {
        const int touch = SegmentTouchesSphere(vertices[edge.a], vertices[edge.b], centre, radius, point);
        if (touch != 0) {
            // A touch of 2 or 3 is at an end of the edge and adds 1 to its code, so edge V1-V2
            // gives 8 along its length and 9 there.
            code = edge.code + (touch == 2 || touch == 3 ? 1u : 0u);
            return true;
        }
    }
    return false;
}

bool ContactInsideCapsule(const Vec3& x, const Vec3& midpoint, float sweepRadius, const Vec3& centre,
                          const Vec3& motion, float radius) {
    if (!(Math::Length3(x - midpoint) <= sweepRadius))
        return false;
    // The distance from the centre to the line through x along the motion.
    const Vec3 offset = centre - x;
    // Removing the part along the motion leaves the perpendicular distance, which holds only for a
    // unit motion. With motion (1, 0, 0) and offset (-3, -0.4, 0), across is (0, -0.4, 0) and its
    // length 0.4 is compared with the radius.
    const Vec3 across = offset - motion * Dot(offset, motion);
    return Math::Length3(across) <= radius;
}

// Tries two candidates: the triangle point closest to where the sweep axis crosses the plane, then
// the one closest to the midpoint's projection. The first counts only for motion against the
// normal.
bool CapsuleTriangleContact(const Vec3& midpoint, float sweepRadius, const Vec3& centre, float radius,
                            const Vec3& motion, const Vec3& v0, const Vec3& v1, const Vec3& v2,
                            const Vec3& normal, Vec3& point, std::uint32_t& code) {
    const Vec3 start = midpoint - motion * sweepRadius;
    const Vec3 sweep = motion * (2.0f * sweepRadius);
    const float along = Dot(sweep, normal);
    const bool facing = along <= -1e-5f;
    if (along != 0.0f) {
        // t is a fraction of the whole sweep. With sweepRadius 1, motion straight down and the
        // midpoint 0.5 above a level face, start is 1.5 above, along is -2 and t is 0.75. There is
        // no upper limit here, because ContactInsideCapsule bounds the reach afterwards.
        const float t = Dot(normal, v0 - start) / along;
        if (t > 0.0f) {
            ClosestPointOnTriangle(v0, v1, v2, normal, start + sweep * t, point, code);
            if (facing && ContactInsideCapsule(point, midpoint, sweepRadius, centre, motion, radius))
                return true;
        }
    }
    // Also serves motion parallel to the plane, where along is 0 and no crossing exists.
    const Vec3 projected = midpoint + normal * Dot(v0 - midpoint, normal);
    ClosestPointOnTriangle(v0, v1, v2, normal, projected, point, code);
    return ContactInsideCapsule(point, midpoint, sweepRadius, centre, motion, radius);
}

bool SphereBoxContact(const Vec3& centre, float radius, const Vec3& min, const Vec3& max,
                      const Vec3& previous, const Vec3& motion, Vec3& normal, Vec3& point,
                      std::uint32_t* code) {
    // With no motion there is no ray to follow and only the overlap test applies.
    if (!Zero(motion)) {
        Vec3 hit;
        // The ray follows the centre alone, without the radius, and motion must be unit length for
        // the centre's travel to serve as the limit.
        if (RayIntersectsBox(previous, motion, Box{min, max}, &hit, Math::Length3(centre - previous),
                             nullptr)) {
            if (code)
                *code = ContactKind::BoxSwept;
            point = hit;
            const struct {
                float value;
                float face;
                Vec3 normal;
            } faces[6] = {{hit.x, max.x, {1, 0, 0}},  {hit.y, max.y, {0, 1, 0}},  {hit.z, max.z, {0, 0, 1}},
                          {hit.x, min.x, {-1, 0, 0}}, {hit.y, min.y, {0, -1, 0}}, {hit.z, min.z, {0, 0, -1}}};
            // A later match overwrites an earlier one, so a hit on the edge shared by the max x
            // and max z faces gets the normal (0, 0, 1). The comparison works because
            // RayIntersectsBox copies the plane's coordinate into the hit.
            for (const auto& face : faces)
                if (std::fabs(face.value - face.face) < 1e-5f)
                    normal = face.normal;
            return true;
        }
    }
    Vec3 closest;
    if (!ClosestPointOnBox(centre, radius, min, max, &closest))
        return false;
    if (code)
        *code = ContactKind::BoxOverlap;
    point = closest;
    const Vec3 away = centre - closest;
    // A centre inside the box clamps to itself, which leaves no direction for a normal. The result
    // is then false although point and code are already set.
    if (Zero(away))
        return false;
    normal = Normalize3(away);
    return true;
}

bool SphereCylinderContact(const Vec3& centre, float radius, const Vec3& cylinderCentre, float cylinderRadius,
                           float halfHeight, const Vec3& previous, const Vec3& motion, Vec3& normal,
                           Vec3& point, std::uint32_t* code) {
    const Vec3& k = cylinderCentre;
    Vec3 hit;
    float parameter = 0.0f;
    if (RayIntersectsCylinder(previous, motion, k, {0, 0, 1}, cylinderRadius, halfHeight,
                              Math::Length3(centre - previous), &parameter, &hit, nullptr)) {
        const Vec3 out{hit.x - k.x, hit.y - k.y, 0.0f};
        // The normal is horizontal, away from the axis; a hit exactly on the axis has no such
        // direction and takes +Z.
        normal = Zero(out) ? Vec3{0, 0, 1} : Normalize3(out);
        point = hit;
        if (code)
            *code = ContactKind::Cylinder;
        return true;
    }
    // Height and horizontal distance are checked apart, and both limits are inclusive.
    if (!(std::fabs(centre.z - k.z) <= radius + halfHeight))
        return false;
    const Vec3 horizontal{centre.x - k.x, centre.y - k.y, 0.0f};
    const float d = Math::Length3(horizontal);
    if (!(d <= radius + cylinderRadius))
        return false;
    // For a centre above or below the cylinder, the normal points from the middle of the end disc
    // to the sphere's centre, and the contact point lies on the disc's rim in the same horizontal
    // direction.
    const auto rim = [&](float height) {
        const Vec3 toCentre = centre - Vec3{k.x, k.y, height};
        normal = Normalize3(toCentre);
        const Vec3 flat = Normalize3({normal.x, normal.y, 0.0f});
        point = Vec3{k.x + cylinderRadius * flat.x, k.y + cylinderRadius * flat.y, height};
    };
    // Must come before the other cases, which normalize a horizontal direction that does not exist
    // when the centre is on the axis.
    if (d == 0.0f) {
        normal = k.z < centre.z ? Vec3{0, 0, 1} : Vec3{0, 0, -1};
        point = Vec3{k.x, k.y, centre.z + cylinderRadius * normal.z};
    } else if (centre.z < k.z - halfHeight) {
        rim(k.z - halfHeight);
    } else if (centre.z <= k.z + halfHeight) {
        normal = Normalize3(horizontal);
        point = Vec3{k.x + cylinderRadius * normal.x, k.y + cylinderRadius * normal.y, centre.z};
    } else {
        rim(k.z + halfHeight);
    }
    if (code)
        *code = ContactKind::Cylinder;
    return true;
}

bool SweptSphereFaceHit(const Vec3& start, const Vec3& m, const Vec3& v0, const Vec3& v1, const Vec3& v2,
                        const Vec3& normal, float& fraction, float& weight1, float& weight2) {
    const float dn = Dot(m, normal);
    if (!(dn <= -1e-4f))
        return false;
    // d is minus the height of start above the plane, so the range test below demands a start on
    // or above the plane and an end on or below it. A start 0.2 above moving down by 0.5 gives d =
    // -0.2, dn = -0.5 and a fraction of 0.4.
    const float d = Dot(normal, v0) - Dot(normal, start);
    fraction = d;
    if (!(dn <= d && d <= 0.0f))
        return false;
    fraction = d / dn;
    // The two axes of the plane's best projection.
    int a = 0;
    // Drops an axis on which the normal is largest, so the projected triangle keeps as much area
    // as possible and the divisions below stay well conditioned.
    int b = 1;
    const float nx = std::fabs(normal.x), ny = std::fabs(normal.y), nz = std::fabs(normal.z);
    if (nx > ny && nx > nz)
        a = 1, b = 2;
    else if (ny > nz)
        a = 2, b = 0;
    const Vec3 x = start + m * fraction;
    const Vec3 e1 = v1 - v0, e2 = v2 - v0, p = x - v0;
    const float e1a = Component(e1, a), e1b = Component(e1, b);
    const float e2a = Component(e2, a), e2b = Component(e2, b);
    const float pa = Component(p, a), pb = Component(p, b);
    float w1 = 0.0f;
    float w2 = 0.0f;
    // Solves p = w1 * e1 + w2 * e2 on the two kept axes. With e1 = (2, 0), e2 = (0, 2) and p =
    // (0.5, 1), w2 is 0.5 and w1 is 0.25. The other branch treats e1a as zero, so the first
    // equation gives w2 directly.
    if (std::fabs(e1a) > 1e-4f) {
        w2 = (pb * e1a - e1b * pa) / (e2b * e1a - e1b * e2a);
        w1 = (pa - w2 * e2a) / e1a;
    } else {
        w2 = pa / e2a;
        w1 = (pb - w2 * e2b) / e1b;
    }
    weight2 = w2;
    if (!(w2 >= 0.0f && w2 <= 1.0f))
        return false;
    weight1 = w1;
    // The remaining weight, 1 - w1 - w2, belongs to V0 and must not be negative either.
    return w1 >= 0.0f && w1 + w2 <= 1.0f;
}

bool SweptSphereEdgeHit(const Vec3& start, const Vec3& motion, const Vec3& edgeStart,
                        const Vec3& edgeDirection, float radius, float edgeLength, float maxDistance,
                        float& distance, Vec3& centreAtContact, float& along) {
    centreAtContact = Vec3{};
    // Motion parallel to the edge never crosses the side of the cylinder around it. Both
    // directions must be unit length for this test.
    if (std::fabs(std::fabs(Dot(motion, edgeDirection)) - 1.0f) < 1e-5f)
        return false;
    // The infinite cylinder around the edge line; the position along the edge is checked here.
    float parameter = 0.0f;
    float axial = 0.0f;
    Vec3 hit;
    if (!RayIntersectsCylinder(start, motion, edgeStart, edgeDirection, radius, FLT_MAX, maxDistance,
                               &parameter, &hit, &axial))
        return false;
    if (!(parameter >= 0.0f))
        return false;
    distance = parameter;
    centreAtContact = start + motion * parameter;
    // Hits beyond either end are refused here; SweptSphereTriangle covers the corners with its
    // vertex test.
    if (!(axial >= 0.0f && axial <= edgeLength))
        return false;
    along = axial;
    return true;
}

bool SweptSphereTriangle(const Vec3& start, const Vec3& end, float radius, const Vec3& v0, const Vec3& v1,
                         const Vec3& v2, const Vec3& normal, float& fraction, Vec3& point, Vec3& outNormal,
                         std::uint32_t& code) {
    const Vec3 m = end - start;
    // The sphere's point nearest the plane when the centre is on the normal's side, and thus the
    // first to reach the face.
    const Vec3 lowest = start - normal * radius;
    float w1 = 0.0f;
    float w2 = 0.0f;
    if (SweptSphereFaceHit(lowest, m, v0, v1, v2, normal, fraction, w1, w2)) {
        point = lowest + m * fraction;
        outNormal = normal;
        code = TriangleFeature::Face;
        return true;
    }
    const float length = Math::Length3(m);
    const Vec3 motion = Normalize3(m);
    const Vec3 vertices[3] = {v0, v1, v2};
    bool anyEdge = false;
    float best = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const Vec3& a = vertices[i];
        const Vec3 edge = vertices[(i + 1) % 3] - a;
        const Vec3 direction = Normalize3(edge);
        float distance = 0.0f;
        float along = 0.0f;
        Vec3 centre;
        if (!SweptSphereEdgeHit(start, motion, a, direction, radius, Math::Length3(edge), length, distance,
                                centre, along))
            continue;
        // Turns the distance into a fraction of m, the same measure the face test reports. On a
        // tie the earlier edge stays.
        const float f = distance / length;
        if (anyEdge && !(f < best))
            continue;
        anyEdge = true;
        best = f;
        // For an edge, point receives the sphere's centre at contact, and the normal runs from the
        // touched place on the edge to that centre.
        point = centre;
        outNormal = Normalize3(centre - (a + direction * along));
    }
    if (anyEdge) {
        fraction = best;
        code = ContactKind::SweptEdgeOrVertex;
        return true;
    }
    const float mm = Dot(m, m);
    // Compares the squared length, so moves of about 0.01 or less skip the vertices and keep the
    // division by mm sound.
    if (!(mm > 1e-4f))
        return false;
    for (const Vec3& vertex : vertices) {
        // The segment against a sphere around the vertex, with the limits of SegmentIntersectsSphere.
        const Vec3 s = start - vertex;
        const float p = Dot(s, m) / mm;
        // Roots of |s + t * m| = radius are -p - root and -p + root. With s = (-2, 0, 0), m = (4,
        // 0, 0) and radius 0.5, p is -0.5, q is 0.015625 and the first root is 0.375, which puts
        // the centre 0.5 from the vertex.
        const float q = p * p - (Dot(s, s) - radius * radius) / mm;
        if (!(q >= 1e-4f))
            continue;
        const float root = std::sqrt(q);
        const float t0 = -p - root;
        const float t1 = root - p;
        float t = 0.0f;
        // The entry root is preferred; the exit root serves a start already inside the vertex
        // sphere.
        if (t0 >= 0.0f && t0 <= 1.0f)
            t = t0;
        else if (t1 >= 0.0f && t1 <= 1.0f)
            t = t1;
        else
            continue;
        fraction = t;
        point = vertex;
        outNormal = Normalize3(-m);
        code = ContactKind::SweptEdgeOrVertex;
        // Vertices are taken in the order v0, v1, v2, and the first one hit wins even if another
        // would be reached sooner.
        return true;
    }
    return false;
}

} // namespace Engine::Collision
