/*
 * Computes where a particle starts and how fast it moves, in the axes of an emitter frame or on a
 * mesh. Rows 0 and 2 of the frame span the base plane of the flat shapes and columns, and minus
 * row 1 is the way columns and directed velocities point. EmitFromMesh picks a vertex or a
 * triangle; a triangle pick is stored in the particle, and SampleMeshPoint works out the position
 * from it, so the point can be computed again from other vertex positions. SampleBonePoint does
 * the same for a stored bone offset. Both return the particle's own position when data they need
 * is absent.
 */
#include "fx/particles/Shapes.h"

#include "animation/objects/Skinning.h"
#include "core/math/FastTrig.h"
#include "fx/particles/Draws.h"
#include "resources/GraphicObjects.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <cmath>

namespace Engine::FX::Particles {
namespace {

using Math::FastCos;
using Math::FastSin;
using Math::Vec3;

constexpr float TwoTurns = 12.566371f; // 4 pi
constexpr float Turn = 6.2831855f;
constexpr float Pi = 3.1415927f;
constexpr float HalfPi = 1.5707964f;
constexpr float OffsetScale = 0.00003051851f; // 1 / 32767

// 2r - 1 for a fresh draw.
float DrawSigned() {
    return 2.0f * DrawUnit() - 1.0f;
}

Vec3 Add(const Vec3& p, const Vec3& row, float a) {
    return {p.x + row.x * a, p.y + row.y * a, p.z + row.z * a};
}

// Sphere (elevation over the whole half turn each way) or hemisphere (upper half).
Vec3 SpherePoint(const EmitterFrame& f, float radius, bool upperHalf) {
    const float u = DrawUnit() * Turn;
    // Elevation is measured from the plane of rows 0 and 1 toward row 2, so the hemisphere opens
    // along row 2 and not along minus row 1, the way columns grow.
    const float v = upperHalf ? DrawUnit() * HalfPi : -HalfPi + DrawUnit() * Pi;
    // The distance is drawn evenly and not by volume, so points gather toward the centre: about
    // half lie within half the radius, which is an eighth of the volume.
    const float d = DrawUnit() * radius;
    const float cv = FastCos(v);
    Vec3 p = Add(f.origin, f.rows[0], FastCos(u) * cv * d);
    p = Add(p, f.rows[1], FastSin(u) * cv * d);
    return Add(p, f.rows[2], FastSin(v) * d);
}

// Disc (uniform in distance) or ring (on the circle of the radius).
Vec3 CirclePoint(const EmitterFrame& f, float radius, bool disc) {
    // Two turns cover each direction twice, so the spread is the same as over one turn.
    const float t = DrawUnit() * TwoTurns;
    const float d = disc ? DrawUnit() * radius : radius;
    const Vec3 p = Add(f.origin, f.rows[0], FastCos(t) * d);
    return Add(p, f.rows[2], FastSin(t) * d);
}

// A column from the point toward -row 1.
Vec3 Column(const Vec3& p, const EmitterFrame& f, float height) {
    // The column is one-sided: with unit rows, a height of 2 puts the point 0 to 2 units along
    // minus row 1.
    return Add(p, f.rows[1], -DrawUnit() * height);
}

Vec3 Vertex(std::span<const float> positions, std::uint32_t i) {
    return {positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]};
}

Vec3 WorldPoint(const vur::ziz::GameObject& object, const Vec3& p) {
    Vec3 out;
    Math::Transform::TransformPoint(out, object.worldTransform.matrix, object.worldTransform.flags, p);
    return out;
}

// The normals list holds one normal per vertex.
bool HasVertexNormals(const Resource::MeshRecord& mesh) {
    // The exact size means that an index below vertexCount can also be read from the normals. A
    // list of another length counts as no normals.
    return mesh.vertexCount > 0 && mesh.normals.size() == 3 * static_cast<std::size_t>(mesh.vertexCount);
}

} // namespace

void ApplyShapeOffset(Vec3& point, const EmitterFrame& frame, const Vec3& offset) {
    // The offset is measured in rows and subtracted, so (0, 2, 0) moves the point by -2 times row
    // 1, further the way columns grow.
    if (offset.y != 0.0f)
        point = Add(point, frame.rows[1], -offset.y);
    if (offset.x != 0.0f)
        point = Add(point, frame.rows[0], -offset.x);
    if (offset.z != 0.0f)
        point = Add(point, frame.rows[2], -offset.z);
}

Vec3 SampleShapePoint(const EmitterFrame& f, const ShapeRecord& s) {
    Vec3 p = f.origin;
    switch (s.kind) {
    case 1: // rectangle
        // Side extents count from the centre: an extentA of 3 spans 6 along row 0. The box's
        // height in extentC is one-sided, so there 3 spans 3.
        p = Add(p, f.rows[0], DrawSigned() * s.extentA);
        p = Add(p, f.rows[2], DrawSigned() * s.extentB);
        break;
    case 2: // disc
        p = CirclePoint(f, s.extentA, true);
        break;
    case 3: // cylinder
        p = Column(CirclePoint(f, s.extentA, true), f, s.extentB);
        break;
    case 4: // sphere
        p = SpherePoint(f, s.extentA, false);
        break;
    case 5: // box
        p = Add(p, f.rows[0], DrawSigned() * s.extentA);
        p = Add(p, f.rows[2], DrawSigned() * s.extentB);
        p = Column(p, f, s.extentC);
        break;
    case 7: // ring
        p = CirclePoint(f, s.extentA, false);
        break;
    case 8: // tube
        p = Column(CirclePoint(f, s.extentA, false), f, s.extentB);
        break;
    case 9: // hemisphere
        p = SpherePoint(f, s.extentA, true);
        break;
    default: // 6 (a point) and unknown kinds: the origin, no draw
        break;
    }
    // The radial velocity is measured from the frame's origin to this final point, so the offset
    // changes its direction too.
    ApplyShapeOffset(p, f, s.offset);
    return p;
}

Vec3 SampleInitialVelocity(const EmitterFrame& f, const ShapeRecord& s, const Vec3& position) {
    switch (s.velocityMode) {
    case 0:
        return f.rows[1] * -DrawBetween(s.speedMin, s.speedMax);
    case 1: { // fan
        const float a = DrawBetween(-s.angleA, s.angleA);
        const float speed = DrawBetween(s.speedMin, s.speedMax);
        // Angle 0 points along minus row 1 and a positive angle leans toward row 0. With speed 10
        // and an angle of 0.5, the parts are about 4.79 along row 0 and 8.78 along minus row 1.
        return f.rows[0] * (FastSin(a) * speed) + f.rows[1] * -(FastCos(a) * speed);
    }
    case 2: { // cone
        const float a = DrawBetween(-s.angleA, s.angleA);
        const float e = DrawBetween(-s.angleA, s.angleB);
        const float speed = DrawBetween(s.speedMin, s.speedMax);
        const float ce = FastCos(e);
        // The factors without the speed form a unit direction, since the cosine of e shrinks the
        // first two as its sine grows. The speed is therefore kept if the rows are perpendicular
        // and have length 1.
        return f.rows[0] * (FastSin(a) * ce * speed) + f.rows[1] * -(FastCos(a) * ce * speed) +
               f.rows[2] * (FastSin(e) * speed);
    }
    case 3: { // radial
        const Vec3 d = position - f.origin;
        const float length = Math::Length3(d);
        // A particle exactly at the origin has no direction and gets zero velocity. The negated
        // test also catches NaN. Otherwise a distance of 5 and a speed of 10 scale d by 2.
        if (!(length > 0.0f) || !std::isfinite(length))
            return {};
        return d * (DrawBetween(s.speedMin, s.speedMax) / length);
    }
    // Mode 4 lands here when InitializeParticle finds no mesh normals to use.
    default:
        return {};
    }
}

bool EmitFromMesh(Particle& p, const EmissionContext& context, const EmitterFrame& frame,
                  const ShapeRecord& shape, MeshFlags flags) {
    if (!context.mesh || context.positions.empty() || !context.source)
        return false;
    const Resource::MeshRecord& mesh = *context.mesh;
    const std::uint32_t vertexCount = context.VertexCount();
    if (vertexCount == 0)
        return false;
    if (flags.stickToTriangles) {
        if (mesh.elements.empty() || mesh.elements[0].indexCount < 3)
            return false;
        p.onMesh = 1;
        p.meshPart = 0;
        const float triangles = static_cast<float>(mesh.elements[0].indexCount / 3);
        // The product is truncated, so 12 triangles and a draw of 0.5 give triangle 6.
        // SampleMeshPoint replaces an index beyond the count with triangle 0.
        p.meshTriangle = static_cast<std::uint16_t>(TruncToInt64(triangles * DrawUnit()));
        const float r1 = DrawUnit();
        const float r2 = DrawUnit();
        const float r3 = DrawUnit();
        const float sum = r1 + r2 + r3;
        if (sum > 0.0f) {
            // Scales the weights to a total of about 255 so that each fits a byte: draws of 0.5,
            // 0.25 and 0.25 become 127, 63 and 63. The test above avoids a division by zero.
            const float scale = 255.0f / sum;
            p.barycentric[0] = static_cast<std::uint8_t>(TruncToInt64(r1 * scale));
            p.barycentric[1] = static_cast<std::uint8_t>(TruncToInt64(r2 * scale));
            p.barycentric[2] = static_cast<std::uint8_t>(TruncToInt64(r3 * scale));
        }
        p.normalOffset = DrawBetween(shape.speedMin, shape.speedMax);
        // Reads the triangle, weights and normalOffset from the particle, so they have to be set
        // before this call.
        p.position = SampleMeshPoint(p, context, flags.offsetAlongNormal, nullptr);
    } else {
        std::uint32_t i =
            static_cast<std::uint32_t>(TruncToInt64(static_cast<float>(vertexCount) * DrawUnit()));
        // A product that reaches the count, through rounding or a draw of 1, falls back to vertex
        // 0 to stay in range.
        if (i >= vertexCount)
            i = 0;
        p.position = WorldPoint(*context.source, Vertex(context.positions, i));
        if (HasVertexNormals(mesh)) {
            // The normal stays in the mesh's own space, while the position is already in world
            // space.
            p.normal = Vertex(mesh.normals, i);
            p.hasNormal = 1;
        }
    }
    // The offset is not stored with the triangle pick, so calling SampleMeshPoint again gives the
    // point without it.
    ApplyShapeOffset(p.position, frame, shape.offset);
    return true;
}

// normalOut is written only with withNormal set and past the early returns, so the caller has to
// give it a value first. It receives the weighted normals times normalOffset, in mesh space, and
// not a unit vector.
Vec3 SampleMeshPoint(const Particle& p, const EmissionContext& context, bool withNormal, Vec3* normalOut) {
    if (!context.mesh || context.positions.empty() || !context.source || context.mesh->elements.empty())
        return p.position;
    const Resource::MeshRecord& mesh = *context.mesh;
    // A part number beyond this mesh becomes the last part, and a triangle number beyond the part
    // becomes 0 below, so a pick that does not fit still indexes existing data.
    const std::size_t partIndex = std::min<std::size_t>(p.meshPart, mesh.elements.size() - 1);
    const Resource::MeshElement& part = mesh.elements[partIndex];
    const std::size_t first = part.firstIndex;
    const std::size_t count = part.indexCount;
    if (count < 3 || first + count > mesh.positionIndices.size())
        return p.position;
    const std::size_t triangle = p.meshTriangle < count / 3 ? p.meshTriangle : 0;
    const std::uint32_t vertexCount = context.VertexCount();
    const bool normals = withNormal && HasVertexNormals(mesh);
    Vec3 sum;
    Vec3 normalSum;
    for (int corner = 0; corner < 3; ++corner) {
        const std::uint32_t index = mesh.positionIndices[first + 3 * triangle + corner];
        // Skipping a corner drops its weight without rescaling the others, but keeps the reads
        // inside both positions and normals.
        if (index >= vertexCount)
            continue;
        const float weight = static_cast<float>(p.barycentric[corner]) / 255.0f;
        sum = sum + Vertex(context.positions, index) * weight;
        if (normals) {
            const Vec3 offset = Vertex(mesh.normals, index) * weight * p.normalOffset;
            sum = sum + offset;
            normalSum = normalSum + offset;
        }
    }
    if (withNormal && normalOut)
        *normalOut = normalSum;
    return WorldPoint(*context.source, sum);
}

Vec3 SampleBonePoint(const Particle& p, const vur::ziz::GameObject* object) {
    if (!object)
        return p.position;
    World::TransformValue scratch;
    const Animation::Skinning::BoneLookup bone = Animation::Skinning::BoneMatrix(object, p.bone, scratch);
    if (!bone.transform)
        return p.position;
    // Undoes the scaling done by StoreBoneOffset: 16383 comes back as about 0.49998.
    const Vec3 offset{p.boneOffset[0] * OffsetScale, p.boneOffset[1] * OffsetScale,
                      p.boneOffset[2] * OffsetScale};
    Vec3 local;
    Math::Transform::TransformPoint(local, bone.transform->matrix, bone.transform->flags, offset);
    // The bone's transform has been applied first; the object's world transform has to come
    // second, on that result.
    return WorldPoint(*object, local);
}

} // namespace Engine::FX::Particles
