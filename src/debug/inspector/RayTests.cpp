/*
 * Intersects a ray with boxes, spheres, upright cylinders and object meshes, giving distances as
 * multiples of the ray's direction. RayHitsVolume chooses the shape from the object's working
 * bounds, and RayHitsMesh moves the ray into the object's space and tests the triangles of
 * elements with a usable material. The triangle and mesh tests read the distance passed in as an
 * upper limit and only ever lower it, so a caller must set it first and can carry it from mesh to
 * mesh. The box, sphere and cylinder tests just overwrite it on a hit.
 */
#include "debug/inspector/RayTests.h"

#include "collision/shapes/ObjectVolume.h"
#include "core/platform/ProcessorFeatures.h"
#include "debug/inspector/ObjectGeometry.h"
#include "render/ObjectVisual.h"
#include "world/objects/GameObject.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <span>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Engine::Debug {
namespace {

using Math::Vec3;

// Serves both as the limit below which a direction counts as parallel and as the margin added to
// lengths.
constexpr float RayTolerance = 1e-4f;
constexpr float SmallestDeterminant = 1e-7f;

Vec3 Load(const float* p) {
    return {p[0], p[1], p[2]};
}

// Keeps the nearest of the candidate distances that is not behind the origin.
void KeepNearest(float t, float& best) {
    // A t that is not a number fails both comparisons and is ignored.
    if (t >= 0.0f && t < best)
        best = t;
}

// Moller-Trumbore; inlined into the mesh loop, which tests a million triangles per pick in a dense view.
[[gnu::always_inline]] inline bool TriangleHit(const Ray& ray, const float* a, const float* b, const float* c,
                                               float& distance) {
    const Vec3 p0 = Load(a);
    const Vec3 e1 = Load(b) - p0;
    const Vec3 e2 = Load(c) - p0;
    const Vec3 p = Math::Cross(ray.direction, e2);
    const float determinant = Math::Dot(e1, p);
    // Comparing the absolute value accepts triangles from both sides. The negated form also
    // rejects a determinant that is not a number, as do the tests below.
    if (!(std::fabs(determinant) > SmallestDeterminant))
        return false;
    const float inverse = 1.0f / determinant;
    const Vec3 s = ray.origin - p0;
    // For the triangle (0,0,0), (1,0,0), (0,1,0) and a ray from (0.25, 0.25, 2) along (0, 0, -1),
    // the determinant is 1, u and v are 0.25 and t is 2.
    const float u = Math::Dot(s, p) * inverse;
    if (!(u >= 0.0f && u <= 1.0f))
        return false;
    const Vec3 q = Math::Cross(s, e1);
    const float v = Math::Dot(ray.direction, q) * inverse;
    if (!(v >= 0.0f && u + v <= 1.0f))
        return false;
    const float t = Math::Dot(e2, q) * inverse;
    if (!(t >= 0.0f && t < distance))
        return false;
    distance = t;
    return true;
}

#if defined(__x86_64__)
// Asked at run time, because EightTrianglesAtOnce uses AVX instructions that a processor without
// them cannot execute.
bool HasWideVectors() {
    return Engine::Platform::Processor().avx;
}

// The helpers must carry the same target as their caller, or they could not be inlined into it.
#define WIDE_VECTORS __attribute__((target("avx"), always_inline)) inline
WIDE_VECTORS __m256 Mul(__m256 a, __m256 b) {
    return _mm256_mul_ps(a, b);
}
WIDE_VECTORS __m256 Sub(__m256 a, __m256 b) {
    return _mm256_sub_ps(a, b);
}
WIDE_VECTORS __m256 Add(__m256 a, __m256 b) {
    return _mm256_add_ps(a, b);
}
// One component of corner k across eight triangles (p starts at the component).
WIDE_VECTORS __m256 Component(const float* p, const std::uint32_t* at, int k) {
    // The setr form puts its first argument in lane 0, so lane n holds triangle n and matches bit
    // n of the masks.
    return _mm256_setr_ps(p[at[k]], p[at[3 + k]], p[at[6 + k]], p[at[9 + k]], p[at[12 + k]], p[at[15 + k]],
                          p[at[18 + k]], p[at[21 + k]]);
}
// Corner k of eight triangles whose corners start at the offsets `at` (three a triangle) into positions.
WIDE_VECTORS void Corner(const float* positions, const std::uint32_t* at, int k, __m256& x, __m256& y,
                         __m256& z) {
    x = Component(positions, at, k);
    y = Component(positions + 1, at, k);
    z = Component(positions + 2, at, k);
}
#undef WIDE_VECTORS

// TriangleHit for eight triangles at once, one per lane, over the element's indices from the first in
// groups of 24: every operation in the same order (no fused multiply-adds), so each lane's tests and
// distance are the one-triangle form's to the bit, and the hits then update the nearest distance in the
// triangles' order. A triangle with an index at or past the vertex count is skipped (its lane reads
// vertex 0 and is dropped). Returns the number of indices taken; the rest are left to TriangleHit.
__attribute__((target("avx"))) std::size_t EightTrianglesAtOnce(const Ray& ray, const float* positions,
                                                                std::uint32_t vertexCount,
                                                                std::span<const std::uint16_t> indices,
                                                                float& distance, bool& hit) {
    const __m256 ox = _mm256_set1_ps(ray.origin.x), oy = _mm256_set1_ps(ray.origin.y),
                 oz = _mm256_set1_ps(ray.origin.z);
    const __m256 dx = _mm256_set1_ps(ray.direction.x), dy = _mm256_set1_ps(ray.direction.y),
                 dz = _mm256_set1_ps(ray.direction.z);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 zero = _mm256_setzero_ps();
    // Only the sign bit is set, so the and-not further down clears it and leaves the absolute
    // value.
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 smallest = _mm256_set1_ps(SmallestDeterminant);
    std::size_t i = 0;
    // Only whole groups are taken: of 60 indices 48 go through here, and the last 12, four
    // triangles, are left to the caller.
    for (; i + 24 <= indices.size(); i += 24) {
        const std::uint16_t* group = indices.data() + i;
        std::uint32_t at[24];
        int skipped = 0;
        for (int lane = 0; lane < 8; ++lane) {
            const std::uint32_t a = group[3 * lane], b = group[3 * lane + 1], c = group[3 * lane + 2];
            // Bitwise or, so all three comparisons are made without branching.
            const bool outside = (a >= vertexCount) | (b >= vertexCount) | (c >= vertexCount);
            skipped |= int{outside} << lane;
            // A stride of 0 turns all three offsets into 0, so the lane reads valid memory
            // whatever its indices were. Vertex 0 exists because MeshBuffersOf demands at least 3.
            const std::uint32_t stride = outside ? 0 : 3;
            at[3 * lane] = stride * a;
            at[3 * lane + 1] = stride * b;
            at[3 * lane + 2] = stride * c;
        }
        __m256 p0x, p0y, p0z, p1x, p1y, p1z, p2x, p2y, p2z;
        Corner(positions, at, 0, p0x, p0y, p0z);
        Corner(positions, at, 1, p1x, p1y, p1z);
        Corner(positions, at, 2, p2x, p2y, p2z);
        const __m256 e1x = Sub(p1x, p0x), e1y = Sub(p1y, p0y), e1z = Sub(p1z, p0z);
        const __m256 e2x = Sub(p2x, p0x), e2y = Sub(p2y, p0y), e2z = Sub(p2z, p0z);
        // p = direction x e2; the determinant e1 . p
        const __m256 px = Sub(Mul(dy, e2z), Mul(dz, e2y));
        const __m256 py = Sub(Mul(dz, e2x), Mul(dx, e2z));
        const __m256 pz = Sub(Mul(dx, e2y), Mul(dy, e2x));
        const __m256 determinant = Add(Add(Mul(e1x, px), Mul(e1y, py)), Mul(e1z, pz));
        // The ordered comparisons are false for values that are not numbers, matching the negated
        // tests of TriangleHit.
        __m256 pass = _mm256_cmp_ps(_mm256_andnot_ps(sign, determinant), smallest, _CMP_GT_OQ);
        // Lanes with a zero determinant are divided too; the infinities that result do no harm, as
        // those lanes have already failed.
        const __m256 inverse = _mm256_div_ps(one, determinant);
        const __m256 sx = Sub(ox, p0x), sy = Sub(oy, p0y), sz = Sub(oz, p0z);
        const __m256 u = Mul(Add(Add(Mul(sx, px), Mul(sy, py)), Mul(sz, pz)), inverse);
        pass = _mm256_and_ps(
            pass, _mm256_and_ps(_mm256_cmp_ps(u, zero, _CMP_GE_OQ), _mm256_cmp_ps(u, one, _CMP_LE_OQ)));
        if ((_mm256_movemask_ps(pass) & ~skipped) == 0) // most triangles of a mesh are missed by now
            continue;
        // q = s x e1
        const __m256 qx = Sub(Mul(sy, e1z), Mul(sz, e1y));
        const __m256 qy = Sub(Mul(sz, e1x), Mul(sx, e1z));
        const __m256 qz = Sub(Mul(sx, e1y), Mul(sy, e1x));
        const __m256 v = Mul(Add(Add(Mul(dx, qx), Mul(dy, qy)), Mul(dz, qz)), inverse);
        pass = _mm256_and_ps(pass, _mm256_and_ps(_mm256_cmp_ps(v, zero, _CMP_GE_OQ),
                                                 _mm256_cmp_ps(Add(u, v), one, _CMP_LE_OQ)));
        const __m256 t = Mul(Add(Add(Mul(e2x, qx), Mul(e2y, qy)), Mul(e2z, qz)), inverse);
        pass = _mm256_and_ps(pass, _mm256_cmp_ps(t, zero, _CMP_GE_OQ));
        // The upper limit is not tested here, because an earlier lane of the same group may still
        // lower it.
        int lanes = _mm256_movemask_ps(pass) & ~skipped;
        if (lanes == 0)
            continue;
        alignas(32) float times[8];
        _mm256_store_ps(times, t);
        // Takes the lowest set bit and then clears it: a mask of 0b00100100 visits lane 2, then
        // lane 5. With the strict comparison the earlier triangle keeps a tie.
        for (; lanes != 0; lanes &= lanes - 1) {
            const float time = times[__builtin_ctz(static_cast<unsigned>(lanes))];
            if (time < distance) {
                distance = time;
                hit = true;
            }
        }
    }
    return i;
}
#endif

} // namespace

// Narrows the stretch of the ray lying between each pair of opposite faces; the box is hit if
// something remains after all three axes. Working along the box's own edges makes it serve turned
// boxes as well.
bool RayHitsBox(const Ray& ray, const BoxCorners& box, float& distance) {
    float enter = -std::numeric_limits<float>::infinity();
    float leave = std::numeric_limits<float>::infinity();
    const Vec3 offset = ray.origin - box[0];
    // Corners 1, 2 and 4 each differ from corner 0 in one bit, so they give the box's three edges
    // from that corner.
    for (int corner : {1, 2, 4}) {
        const Vec3 edge = box[corner] - box[0];
        const float length = Math::Length3(edge);
        // A flat box has no direction to normalise along this axis and counts as missed.
        if (!(length > 0.0f))
            return false;
        const Vec3 axis = edge * (1.0f / length);
        const float start = Math::Dot(offset, axis);
        const float step = Math::Dot(ray.direction, axis);
        // Nearly parallel to these faces: the division would blow up, so the origin must already
        // lie between them, and the axis then sets no limit.
        if (std::fabs(step) <= RayTolerance) {
            if (start < -RayTolerance || start > length + RayTolerance)
                return false;
            continue;
        }
        float near = -start / step;
        float far = (length - start) / step;
        // A ray running against the axis meets the far face first. For length 2, start 5 and step
        // -1 the values are 5 and 3, swapped to enter at 3 and leave at 5.
        if (near > far)
            std::swap(near, far);
        enter = std::max(enter, near);
        leave = std::min(leave, far);
        if (enter > leave)
            return false;
    }
    // The whole box lies behind the origin.
    if (leave < 0.0f)
        return false;
    // A negative enter means that the origin is inside the box, so the distance is to the face
    // where the ray leaves.
    distance = enter >= 0.0f ? enter : leave;
    return true;
}

bool RayHitsTriangle(const Ray& ray, const float* a, const float* b, const float* c, float& distance) {
    return TriangleHit(ray, a, b, c, distance);
}

// Expects a direction of length 1, since the quadratic's leading factor is left out. From 5 units
// before the centre of a sphere of radius 2, b is -5, c is 21 and the root is 2, giving 3 and 7; 3
// is kept. From inside, the first value is negative and the exit is kept.
bool RayHitsSphere(const Ray& ray, const Vec3& centre, float radius, float& distance) {
    const Vec3 m = ray.origin - centre;
    const float b = Math::Dot(m, ray.direction);
    const float c = Math::Dot(m, m) - radius * radius;
    const float discriminant = b * b - c;
    if (!(discriminant >= 0.0f))
        return false;
    const float root = std::sqrt(discriminant);
    float best = std::numeric_limits<float>::infinity();
    KeepNearest(-b - root, best);
    KeepNearest(-b + root, best);
    if (best == std::numeric_limits<float>::infinity())
        return false;
    distance = best;
    return true;
}

// Gathers up to four candidates, two on the side and two on the caps, and keeps the nearest. For
// radius 1, half-height 2 and a ray from 10 above the centre straight down, the side is skipped
// and the caps give 8 and 12, so the distance is 8.
bool RayHitsCylinder(const Ray& ray, const Vec3& centre, float radius, float halfHeight, float& distance) {
    const Vec3 m = ray.origin - centre;
    const Vec3 d = ray.direction;
    float best = std::numeric_limits<float>::infinity();
    // The side: the horizontal circle, within the height.
    const float a = d.x * d.x + d.y * d.y;
    // A vertical ray never crosses the side, and dividing by a would fail; the caps alone decide.
    if (a > RayTolerance * RayTolerance) {
        const float b = m.x * d.x + m.y * d.y;
        const float c = m.x * m.x + m.y * m.y - radius * radius;
        const float discriminant = b * b - a * c;
        if (discriminant >= 0.0f) {
            const float root = std::sqrt(discriminant);
            // Each crossing is checked against the height by itself, as the nearer may pass above
            // the cylinder while the farther still strikes its side.
            for (float t : {(-b - root) / a, (-b + root) / a})
                if (std::fabs(m.z + t * d.z) <= halfHeight + RayTolerance)
                    KeepNearest(t, best);
        }
    }
    // The caps: the planes at the top and bottom, within the radius.
    if (std::fabs(d.z) > RayTolerance) {
        for (float level : {halfHeight, -halfHeight}) {
            const float t = (level - m.z) / d.z;
            const float x = m.x + t * d.x;
            const float y = m.y + t * d.y;
            if (x * x + y * y <= (radius + RayTolerance) * (radius + RayTolerance))
                KeepNearest(t, best);
        }
    }
    if (best == std::numeric_limits<float>::infinity())
        return false;
    distance = best;
    return true;
}

bool RayHitsMesh(const Ray& ray, const vur::ziz::GameObject& object, const Resource::MeshRecord& mesh,
                 float& best) {
    if (mesh.bones || !object.visual || !object.visual->materialTree)
        return false;
    MeshBuffers buffers;
    if (!MeshBuffersOf(mesh, buffers))
        return false;
    // In the object's space, the direction carried along unnormalised so that distances stay the world's.
    Math::Transform::Value inverse{};
    Math::Transform::Flags inverseFlags;
    Math::Transform::Invert(object.worldTransform.matrix, object.worldTransform.flags, inverse, inverseFlags);
    Ray local;
    Vec3 ahead;
    Math::Transform::TransformPoint(local.origin, inverse, inverseFlags, ray.origin);
    // Transforming a second point and subtracting cancels the translation. With an object scaled
    // by 2, a unit direction becomes 0.5 long; a surface 4 units away in the world is 2 away
    // locally, and 2 / 0.5 is again 4.
    Math::Transform::TransformPoint(ahead, inverse, inverseFlags, ray.origin + ray.direction);
    local.direction = ahead - local.origin;
    // The nearest hit and the buffers in locals: written through references the compiler would have to
    // assume they alias the vertex positions and reload them for every triangle.
    float nearest = best;
    bool hit = false;
    const Resource::GraphicObject* materials = object.visual->materialTree;
    const float* positions = buffers.positions.data();
    const std::uint32_t vertexCount = buffers.vertexCount;
#if defined(__x86_64__)
    const bool wide = HasWideVectors();
#endif
    for (const Resource::MeshElement& element : buffers.elements) {
        if (!UsableElementMaterial(materials, element))
            continue;
        const std::span<const std::uint16_t> indices = buffers.IndicesOf(element);
        std::size_t i = 0;
#if defined(__x86_64__)
        if (wide)
            i = EightTrianglesAtOnce(local, positions, vertexCount, indices, nearest, hit);
#endif
        // Continues where the wide loop stopped, or from the first index when it did not run. One
        // or two leftover indices are ignored.
        for (; i + 3 <= indices.size(); i += 3) {
            const std::uint16_t a = indices[i];
            const std::uint16_t b = indices[i + 1];
            const std::uint16_t c = indices[i + 2];
            // Drops only this triangle, as the wide loop does, so both paths accept the same ones.
            if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
                continue;
            // The compound or does not short-circuit, so later triangles are still tested after a
            // hit and can bring the distance closer.
            hit |= TriangleHit(local, positions + 3 * std::size_t{a}, positions + 3 * std::size_t{b},
                               positions + 3 * std::size_t{c}, nearest);
        }
    }
    // Without a hit this writes back the value that came in.
    best = nearest;
    return hit;
}

bool RayHitsVolume(const Ray& ray, const vur::ziz::GameObject& object, const BoxCorners& corners,
                   float& distance) {
    const float(&v)[6] = object.bounds.working;
    const Vec3 position = object.worldTransform.matrix.Translation();
    // The offsets are added along the world's axes, without the object's rotation or scale.
    const Vec3 centre{position.x + v[0], position.y + v[1], position.z + v[2]};
    switch (Collision::FormOf(v)) {
    case Collision::VolumeForm::Sphere:
        return RayHitsSphere(ray, centre, v[3], distance);
    case Collision::VolumeForm::Cylinder:
        return RayHitsCylinder(ray, centre, v[3], v[4], distance);
    case Collision::VolumeForm::Box:
        break;
    }
    // Boxes use the prepared corners rather than the centre, so an oriented box is tested as it
    // stands in the world.
    return RayHitsBox(ray, corners, distance);
}

} // namespace Engine::Debug
