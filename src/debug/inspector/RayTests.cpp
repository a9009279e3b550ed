#include "debug/inspector/RayTests.h"

#include "collision/shapes/ObjectVolume.h"
#include "debug/inspector/ObjectGeometry.h"
#include "render/ObjectVisual.h"
#include "world/objects/GameObject.h"

#include <cmath>
#include <limits>

namespace Engine::Debug {
namespace {

using Math::Vec3;

constexpr float RayTolerance = 1e-4f;
constexpr float SmallestDeterminant = 1e-7f;

Vec3 Load(const float* p) {
    return {p[0], p[1], p[2]};
}

// Keeps the nearest of the candidate distances that is not behind the origin.
void KeepNearest(float t, float& best) {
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
    if (!(std::fabs(determinant) > SmallestDeterminant))
        return false;
    const float inverse = 1.0f / determinant;
    const Vec3 s = ray.origin - p0;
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

} // namespace

bool RayHitsBox(const Ray& ray, const BoxCorners& box, float& distance) {
    float enter = -std::numeric_limits<float>::infinity();
    float leave = std::numeric_limits<float>::infinity();
    const Vec3 offset = ray.origin - box[0];
    for (int corner : {1, 2, 4}) {
        const Vec3 edge = box[corner] - box[0];
        const float length = Math::Length3(edge);
        if (!(length > 0.0f))
            return false;
        const Vec3 axis = edge * (1.0f / length);
        const float start = Math::Dot(offset, axis);
        const float step = Math::Dot(ray.direction, axis);
        if (std::fabs(step) <= RayTolerance) {
            if (start < -RayTolerance || start > length + RayTolerance)
                return false;
            continue;
        }
        float near = -start / step;
        float far = (length - start) / step;
        if (near > far)
            std::swap(near, far);
        enter = std::max(enter, near);
        leave = std::min(leave, far);
        if (enter > leave)
            return false;
    }
    if (leave < 0.0f)
        return false;
    distance = enter >= 0.0f ? enter : leave;
    return true;
}

bool RayHitsTriangle(const Ray& ray, const float* a, const float* b, const float* c, float& distance) {
    return TriangleHit(ray, a, b, c, distance);
}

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

bool RayHitsCylinder(const Ray& ray, const Vec3& centre, float radius, float halfHeight, float& distance) {
    const Vec3 m = ray.origin - centre;
    const Vec3 d = ray.direction;
    float best = std::numeric_limits<float>::infinity();
    // The side: the horizontal circle, within the height.
    const float a = d.x * d.x + d.y * d.y;
    if (a > RayTolerance * RayTolerance) {
        const float b = m.x * d.x + m.y * d.y;
        const float c = m.x * m.x + m.y * m.y - radius * radius;
        const float discriminant = b * b - a * c;
        if (discriminant >= 0.0f) {
            const float root = std::sqrt(discriminant);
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
    Math::Transform::TransformPoint(ahead, inverse, inverseFlags, ray.origin + ray.direction);
    local.direction = ahead - local.origin;
    // The nearest hit and the buffers in locals: written through references the compiler would have to
    // assume they alias the vertex positions and reload them for every triangle.
    float nearest = best;
    bool hit = false;
    const Resource::GraphicObject* materials = object.visual->materialTree;
    const float* positions = buffers.positions.data();
    const std::uint32_t vertexCount = buffers.vertexCount;
    for (const Resource::MeshElement& element : buffers.elements) {
        if (!UsableElementMaterial(materials, element))
            continue;
        const std::span<const std::uint16_t> indices = buffers.IndicesOf(element);
        for (std::size_t i = 0; i + 3 <= indices.size(); i += 3) {
            const std::uint16_t a = indices[i];
            const std::uint16_t b = indices[i + 1];
            const std::uint16_t c = indices[i + 2];
            if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
                continue;
            hit |= TriangleHit(local, positions + 3 * std::size_t{a}, positions + 3 * std::size_t{b},
                               positions + 3 * std::size_t{c}, nearest);
        }
    }
    best = nearest;
    return hit;
}

bool RayHitsVolume(const Ray& ray, const vur::ziz::GameObject& object, const BoxCorners& corners,
                   float& distance) {
    const float(&v)[6] = object.bounds.working;
    const Vec3 position = object.worldTransform.matrix.Translation();
    const Vec3 centre{position.x + v[0], position.y + v[1], position.z + v[2]};
    switch (Collision::FormOf(v)) {
    case Collision::VolumeForm::Sphere:
        return RayHitsSphere(ray, centre, v[3], distance);
    case Collision::VolumeForm::Cylinder:
        return RayHitsCylinder(ray, centre, v[3], v[4], distance);
    case Collision::VolumeForm::Box:
        break;
    }
    return RayHitsBox(ray, corners, distance);
}

} // namespace Engine::Debug
