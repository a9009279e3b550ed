/*
 * Turns a mesh's positions and texture mapping into one normal and binormal per index, for
 * per-pixel lighting. SumTriangleFrames adds up triangle directions per vertex and splits corners
 * that disagree, MergeFrames joins the sums of coinciding vertices, and ComputeTangentFrames
 * normalises the outcome. TangentFrameCache keeps those frames per index range until the mesh data
 * changes, and BuildLitVertices pairs them with positions supplied by the caller. Separately,
 * LightTransformCache holds an object's inverse transform; Update has to run before
 * TransformLight, which only reads it.
 */
#include "render/scene/TangentFrames.h"

#include "core/AppState.h"
#include "core/config/Settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Engine::Render {
namespace {

// A triangle whose texture-space determinant is no larger than this in size counts as unmapped and
// adds nothing to the sums.
constexpr float DeterminantLimit = 1e-12f;
constexpr float SplitCosine = 0.258819f;  // 75 degrees
// The cosine of 160 degrees: beyond it two directions count as opposite, which is cured by
// negating instead of splitting.
constexpr float FlipCosine = -0.93969f;
constexpr float MergeCosine = 0.939693f;  // 20 degrees
constexpr float SamePositionDistance = 1e-6f;

using Math::Vec3;

Vec3 VertexAt(std::span<const float> values, std::uint32_t index) {
    return {values[3 * index], values[3 * index + 1], values[3 * index + 2]};
}

bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool AllFinite(std::span<const float> values) {
    return std::all_of(values.begin(), values.end(), [](float x) { return std::isfinite(x); });
}

// Compares bytes, so 0.0 against -0.0 counts as a change. Empty arrays skip memcmp because their
// data pointer may be null.
template <class T> bool SameArray(const std::vector<T>& kept, std::span<const T> now) {
    return kept.size() == now.size() && (now.empty() || std::memcmp(kept.data(), now.data(), now.size_bytes()) == 0);
}

template <class T> void Keep(std::vector<T>& kept, std::span<const T> now) {
    kept.assign(now.begin(), now.end());
}

// Working state of one vertex: the sums are filled by SumTriangleFrames and thrown away on a
// restart, while tangent and binormal are the final, still unnormalised directions that
// MergeFrames chooses.
struct FrameVertexSums {
    Vec3 tangentSum;
    Vec3 binormalSum;
    Vec3 tangent;
    Vec3 binormal;
    // Set when a triangle of the range refers to the vertex. MergeFrames passes over the rest,
    // including originals whose corners were all split away.
    bool used = false;
    // True until a first triangle has been taken in; a fresh vertex accepts any direction, since
    // it has nothing to compare with.
    bool fresh = true;
    bool settled = false;
};

// The tangent pass over the range's triangles; false on a bad index or value, with restart set when a
// corner was split (the pass then runs again from the first triangle).
bool SumTriangleFrames(const TangentMesh& mesh, std::vector<Vec3>& positions, std::vector<Vec3>& normals,
                       std::vector<std::uint32_t>& indices, std::span<const std::uint16_t> uvIndices,
                       std::vector<FrameVertexSums>& vertices, bool& restart) {
    restart = false;
    vertices.assign(positions.size(), FrameVertexSums{});
    const std::size_t uvCount = mesh.textureCoordinates.size() / 2;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        std::uint32_t* corner = &indices[t];
        // Both index lists are checked before anything is read through them. The caller passes
        // lists of equal length, so t + k is valid in both.
        for (int k = 0; k < 3; ++k)
            if (corner[k] >= positions.size() || uvIndices[t + k] >= uvCount)
                return false;
        for (int k = 0; k < 3; ++k)
            vertices[corner[k]].used = true;
        const float* uv0 = &mesh.textureCoordinates[2 * uvIndices[t]];
        const float* uv1 = &mesh.textureCoordinates[2 * uvIndices[t + 1]];
        const float* uv2 = &mesh.textureCoordinates[2 * uvIndices[t + 2]];
        const float du1 = uv1[0] - uv0[0], dv1 = uv1[1] - uv0[1];
        const float du2 = uv2[0] - uv0[0], dv2 = uv2[1] - uv0[1];
        const Vec3 e1 = positions[corner[1]] - positions[corner[0]];
        const Vec3 e2 = positions[corner[2]] - positions[corner[0]];
        const float det = du1 * dv2 - du2 * dv1;
        if (!std::isfinite(det))
            return false;
        const bool mapped = std::fabs(det) > DeterminantLimit;
        Vec3 tangent, binormal;
        // Solves e1 = du1 * T + dv1 * B and e2 = du2 * T + dv2 * B for T and B. With texture steps
        // (1, 0) and (0, 1) the determinant is 1, so T is e1 and B is e2.
        if (mapped) {
            tangent = (e1 * dv2 - e2 * dv1) * (1.0f / det);
            binormal = (e2 * du1 - e1 * du2) * (1.0f / det);
        }
        tangent = Math::Normalize3(tangent);
        binormal = Math::Normalize3(binormal);
        if (!Finite(tangent) || !Finite(binormal))
            return false;
        bool flipTangent = false, flipBinormal = false;
        // The three corners are tested before any sum is touched, so a split never leaves a
        // triangle half added.
        for (int k = 0; k < 3; ++k) {
            const FrameVertexSums& v = vertices[corner[k]];
            if (v.fresh)
                continue;
            const float dt = Math::Dot(tangent, Math::Normalize3(v.tangentSum));
            const float db = Math::Dot(binormal, Math::Normalize3(v.binormalSum));
            // Directions between 75 and 160 degrees apart cannot share a vertex. A cosine of 0
            // splits the corner, 0.5 is simply added, and -0.97 is added after negation.
            if ((dt > FlipCosine && dt < SplitCosine) || (db > FlipCosine && db < SplitCosine)) {
                if (positions.size() >= 0xFFFFFFFFu - 1)
                    return false;
                // The copy belongs to this corner alone, so it is fresh when the next pass reaches
                // it and cannot split again. That bounds the number of restarts by the number of
                // indices. The pass starts over because triangles already added may have used the
                // old vertex.
                positions.push_back(positions[corner[k]]);
                normals.push_back(normals[corner[k]]);
                corner[k] = static_cast<std::uint32_t>(positions.size() - 1);
                restart = true;
                return true;
            }
            flipTangent |= dt <= FlipCosine;
            flipBinormal |= db <= FlipCosine;
        }
        // One opposite corner is enough to negate the direction, and the negated direction then
        // goes to all three corners.
        if (flipTangent)
            tangent = -tangent;
        if (flipBinormal)
            binormal = -binormal;
        for (int k = 0; k < 3; ++k) {
            FrameVertexSums& v = vertices[corner[k]];
            if (mapped) {
                v.tangentSum = v.tangentSum + tangent;
                v.binormalSum = v.binormalSum + binormal;
            }
            v.fresh = false;
        }
    }
    return true;
}

// Expects total to be normalised already and normalises only sum; true when they are less than 20
// degrees apart.
bool Agrees(const Vec3& total, const Vec3& sum) {
    return Math::Dot(total, Math::Normalize3(sum)) > MergeCosine;
}

// Vertices at one position with close normals share one frame when their sums agree with the total.
void MergeFrames(const std::vector<Vec3>& positions, const std::vector<Vec3>& normals,
                 std::vector<FrameVertexSums>& vertices) {
    std::vector<std::uint32_t> group;
    for (std::uint32_t i = 0; i < vertices.size(); ++i) {
        FrameVertexSums& v = vertices[i];
        if (!v.used || v.settled)
            continue;
        // Vertex i gathers the later unsettled vertices that match it. They are compared with i
        // only, not with each other, and the search is quadratic in the vertex count.
        group.clear();
        Vec3 tangentTotal = v.tangentSum, binormalTotal = v.binormalSum;
        for (std::uint32_t j = i + 1; j < vertices.size(); ++j) {
            const FrameVertexSums& w = vertices[j];
            if (!w.used || w.settled)
                continue;
            const Vec3 apart = positions[j] - positions[i];
            // The distance is compared squared to avoid a root. Written as a negated greater-than,
            // the normal test also rejects a NaN; it measures an angle only for unit normals.
            if (Math::Dot(apart, apart) >= SamePositionDistance * SamePositionDistance ||
                !(Math::Dot(normals[i], normals[j]) > MergeCosine))
                continue;
            group.push_back(j);
            tangentTotal = tangentTotal + w.tangentSum;
            binormalTotal = binormalTotal + w.binormalSum;
        }
        const Vec3 t = Math::Normalize3(tangentTotal);
        const Vec3 b = Math::Normalize3(binormalTotal);
        // The merge is all or nothing: one member 20 degrees or more off the total leaves each
        // member with its own sum. The group is settled either way, so smaller groupings are not
        // tried.
        bool merge = Agrees(t, v.tangentSum) && Agrees(b, v.binormalSum);
        for (std::uint32_t j : group)
            merge = merge && Agrees(t, vertices[j].tangentSum) && Agrees(b, vertices[j].binormalSum);
        v.tangent = merge ? tangentTotal : v.tangentSum;
        v.binormal = merge ? binormalTotal : v.binormalSum;
        v.settled = true;
        for (std::uint32_t j : group) {
            vertices[j].tangent = merge ? tangentTotal : vertices[j].tangentSum;
            vertices[j].binormal = merge ? binormalTotal : vertices[j].binormalSum;
            vertices[j].settled = true;
        }
    }
}

// FramesFor returns a reference, so its empty answer needs an object that outlives the call.
const std::vector<TangentFrame> noFrames;

} // namespace

// Adds each triangle's cross product, whose length is twice the area, to its corners and
// normalises at the end; triangles with a bad index are skipped. Mirroring negates x in both
// edges, which keeps the normal's x and negates y and z: corners (0,0,0), (1,0,0), (0,1,0) give
// (0,0,1), or (0,0,-1) mirrored.
void ComputeVertexNormals(const TangentMesh& mesh, bool mirror, std::vector<float>& out) {
    const std::size_t vertexCount = mesh.positions.size() / 3;
    out.assign(vertexCount * 3, 0.0f);
    const auto& indices = mesh.positionIndices;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const std::uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
            continue;
        const Vec3 p0 = VertexAt(mesh.positions, a);
        Vec3 e1 = p0 - VertexAt(mesh.positions, b);
        Vec3 e2 = p0 - VertexAt(mesh.positions, c);
        if (mirror) {
            e1.x = -e1.x;
            e2.x = -e2.x;
        }
        const Vec3 n = Math::Cross(e1, e2);
        for (std::uint32_t v : {a, b, c})
            for (int i = 0; i < 3; ++i)
                out[3 * v + i] += (&n.x)[i];
    }
    for (std::size_t v = 0; v < vertexCount; ++v) {
        const Vec3 n = Math::Normalize3(VertexAt(out, static_cast<std::uint32_t>(v)));
        out[3 * v] = n.x;
        out[3 * v + 1] = n.y;
        out[3 * v + 2] = n.z;
    }
}

bool ComputeTangentFrames(const TangentMesh& mesh, std::uint32_t first, std::uint32_t count, bool mirror,
                          std::vector<TangentFrame>& out, TangentSplit* split) {
    out.clear();
    const std::uint32_t vertexCount = static_cast<std::uint32_t>(mesh.positions.size() / 3);
    if (static_cast<std::size_t>(first) + count > mesh.positionIndices.size() ||
        static_cast<std::size_t>(first) + count > mesh.textureIndices.size())
        return false;
    std::vector<Vec3> positions(vertexCount), normals(vertexCount);
    std::vector<float> computed;
    std::span<const float> normalValues = mesh.normals;
    // Normals that are absent or of the wrong length are computed from the whole index list, so
    // triangles outside the range still shape the vertices they share with it.
    if (normalValues.size() != mesh.positions.size()) {
        ComputeVertexNormals(mesh, mirror, computed);
        normalValues = computed;
    }
    for (std::uint32_t v = 0; v < vertexCount; ++v) {
        positions[v] = VertexAt(mesh.positions, v);
        normals[v] = VertexAt(normalValues, v);
    }
    // Splitting rewrites indices, so it works on a copy and the mesh's own list stays as it was.
    std::vector<std::uint32_t> indices(mesh.positionIndices.begin() + first, mesh.positionIndices.begin() + first + count);
    const std::span<const std::uint16_t> uvIndices = mesh.textureIndices.subspan(first, count);
    std::vector<FrameVertexSums> vertices;
    bool restart = true;
    while (restart)
        if (!SumTriangleFrames(mesh, positions, normals, indices, uvIndices, vertices, restart))
            return false;
    MergeFrames(positions, normals, vertices);
    out.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t v = indices[i];
        // When count is not a multiple of three, the last one or two indices were never looked at
        // by the triangle pass, so they are checked here.
        if (v >= vertices.size() || uvIndices[i] >= mesh.textureCoordinates.size() / 2) {
            out.clear();
            return false;
        }
        const Vec3 t = Math::Normalize3(vertices[v].tangent);
        const Vec3 b = Math::Normalize3(vertices[v].binormal);
        // Mirrored texture mapping makes the cross product point into the surface; turning it to
        // the side of the vertex normal undoes that.
        Vec3 c = Math::Normalize3(Math::Cross(t, b));
        if (Math::Dot(c, normals[v]) < 0.0f)
            c = -c;
        out[i] = {{c.x, c.y, c.z}, {b.x, b.y, b.z}};
    }
    if (split) {
        split->indices = std::move(indices);
        split->vertexCount = static_cast<std::uint32_t>(positions.size());
    }
    return true;
}

// Content is compared, not addresses, so arrays edited in place are noticed and equal data at a
// new address still matches.
bool TangentFrameCache::SameMesh(const TangentMesh& mesh) const {
    return seen_ && SameArray(positions_, mesh.positions) && SameArray(normals_, mesh.normals) &&
           SameArray(uvs_, mesh.textureCoordinates) && SameArray(positionIndices_, mesh.positionIndices) &&
           SameArray(textureIndices_, mesh.textureIndices);
}

// The returned list stays valid until a call brings a different usable mesh, which clears the
// ranges.
const std::vector<TangentFrame>& TangentFrameCache::FramesFor(const TangentMesh& mesh, std::uint32_t first,
                                                              std::uint32_t count, bool mirror) {
    const std::size_t floats = mesh.positions.size();
    const std::size_t vertexCount = floats / 3;
    const std::size_t indexCount = mesh.positionIndices.size();
    // first is tested before the subtraction so that it cannot wrap. The last test leaves room for
    // one extra vertex per index, the most that splitting can add, within 32 bits.
    if (floats == 0 || floats % 3 != 0 || mesh.textureCoordinates.empty() || mesh.textureCoordinates.size() % 2 != 0 ||
        (!mesh.normals.empty() && mesh.normals.size() != floats) || mesh.textureIndices.size() != indexCount ||
        first > indexCount || count > indexCount - first || count <= 2 || count % 3 != 0 ||
        0xFFFFFFFFull - count < vertexCount)
        return noFrames;
    if (!SameMesh(mesh)) {
        // Checked before anything is stored, so a rejected mesh leaves the previous one and its
        // ranges in place.
        if (!AllFinite(mesh.positions) || !AllFinite(mesh.normals) || !AllFinite(mesh.textureCoordinates))
            return noFrames;
        Keep(positions_, mesh.positions);
        Keep(normals_, mesh.normals);
        Keep(uvs_, mesh.textureCoordinates);
        Keep(positionIndices_, mesh.positionIndices);
        Keep(textureIndices_, mesh.textureIndices);
        seen_ = true;
        ranges_.clear();
    }
    for (const Range& range : ranges_)
        if (range.first == first && range.count == count && range.mirror == mirror)
            return range.frames;
    Range& range = ranges_.emplace_back();
    range.first = first;
    range.count = count;
    range.mirror = mirror;
    // A range that fails is kept with an empty list, so asking again does not repeat the work.
    if (!ComputeTangentFrames(mesh, first, count, mirror, range.frames))
        range.frames.clear();
    return range.frames;
}

// Frames come from the mesh's own positions while the output takes the caller's, so moved vertices
// keep the frames of the stored shape. One vertex is written per index, which is why the split
// list is not needed here.
bool TangentFrameCache::BuildLitVertices(const TangentMesh& mesh, std::uint32_t first, std::uint32_t count, bool mirror,
                                         const float* positions, std::uint32_t positionCount, const float* uvs,
                                         std::uint32_t uvCount, std::vector<LitVertex>& out) {
    out.clear();
    if (!positions || !uvs || positionCount != mesh.positions.size() / 3)
        return false;
    const std::vector<TangentFrame>& frames = FramesFor(mesh, first, count, mirror);
    if (frames.empty() || frames.size() != count)
        return false;
    // Checked before the first vertex is written so that failure leaves out empty. Position
    // indices need no such check: frames exist only if they were in range, and positionCount
    // equals the mesh's vertex count.
    for (std::uint32_t i = 0; i < count; ++i)
        if (mesh.textureIndices[first + i] >= uvCount)
            return false;
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t p = mesh.positionIndices[first + i];
        const std::uint32_t t = mesh.textureIndices[first + i];
        LitVertex& v = out.emplace_back();
        std::copy_n(positions + 3 * p, 3, v.position);
        std::copy_n(frames[i].normal, 3, v.normal);
        std::copy_n(uvs + 2 * t, 2, v.uv);
        std::copy_n(frames[i].binormal, 3, v.binormal);
    }
    return true;
}

// An unchanged transform returns early and leaves dependentValid alone, so values derived from the
// inverse stay usable.
void LightTransformCache::Update(const Math::Transform::Value& m, const Math::Transform::Flags& f) {
    if (valid && flags == f && std::memcmp(transform.m, m.m, sizeof m.m) == 0)
        return;
    transform = m;
    flags = f;
    Math::Transform::Invert(transform, flags, inverse, inverseFlags);
    const Vec3 scale = inverseFlags.hasScale ? inverse.Scale() : Vec3{1.0f, 1.0f, 1.0f};
    meanScale = (scale.x + scale.y + scale.z) * 0.333f;
    valid = 1;
    std::fill(std::begin(dependentValid), std::end(dependentValid), 0);
}

// Carries the light through its own transform and then the object's inverse. The result belongs to
// whatever object Update saw last.
LightSpaceLight LightTransformCache::TransformLight(const Math::Transform::Value& light,
                                                   const Math::Transform::Flags& lightFlags) const {
    Math::Transform::Flags productFlags;
    const Math::Transform::Value p = Math::Transform::Product(light, lightFlags, inverse, inverseFlags, productFlags);
    return {p.Translation(), p.Axis(1), meanScale};
}

bool UsesShadowedMaterialPass(std::uint32_t word, std::uint32_t passFlags, bool a, bool b) {
    // Either bit of 0x280 is enough, that is 0x80 or 0x200.
    return Config::CurrentSettings().video.shadowQuality != 0 && Core::CurrentGame() == 1 && (word & 0x280) &&
           (passFlags & 0x10000) && (a || b);
}

} // namespace Engine::Render
