/*
 * Turns the triangles of a mesh into scattered points and deals them into groups. ScatterOverMesh
 * moves each triangle's corners and hands them to ScatterTriangle, which lays out a lattice and
 * sends its points to a PointSink. The sink fills the pending batch in ScatterWork and calls
 * FlushScatterBatch when it runs out of room; ScatterOverMesh makes the last flush itself. The
 * groups stay in the work until the next run resets the counts.
 */
#include "fx/geometry/Scatter.h"

#include <algorithm>
#include <cstring>

namespace Engine::FX::EffectGeometry {
namespace {

using Math::Vec3;

// Does no range check: ScatterOverMesh first makes sure that both lists cover vertexCount and that
// the index lies below it.
Vec3 ScatterVertex(std::span<const float> list, std::uint32_t index) {
    return {list[3 * index], list[3 * index + 1], list[3 * index + 2]};
}

// One triangle's lattice: where its points start and how they step and jitter.
struct TriangleLattice {
    // The steps are 1/n of the two edges leaving corner 0. The jitters are the same vectors times
    // the jitter setting, so a jittered point stays in the triangle's plane.
    Vec3 step1;
    Vec3 step2;
    Vec3 jitter1;
    Vec3 jitter2;
};

class PointSink {
public:
    PointSink(const EffectShape::Parameters& parameters, ScatterWork& work, const ScatterMesh& mesh)
        : parameters_(parameters), work_(work), mesh_(mesh) {}

    void Add(const TriangleLattice& lattice, const Vec3& at, std::uint16_t vertex) {
        // Flushing before a write, not after it, leaves a full batch for the final flush: 256
        // points make one final flush, 257 make an ordinary flush of 256 and a final one of 1.
        if (work_.pendingCount == PendingPoints)
            FlushScatterBatch(parameters_, work_, mesh_.vertexCount, false);
        const std::size_t c = work_.pendingCount;
        // The last point of a full batch takes entry 0 for its second factor: the table wraps.
        const float a = EffectShape::NoiseTable[c];
        const float b = EffectShape::NoiseTable[(c + 1) % EffectShape::NoiseCount];
        ScatterPoint& point = work_.pending[c];
        point.position = ((at + (lattice.jitter1 * a)) + (lattice.jitter2 * b));
        point.value = vertex < mesh_.values.size() ? mesh_.values[vertex] : 0u;
        // A placeholder; the flush writes the packed factor into the group's copy.
        point.sizeFactor = 1.0f;
        ++work_.pendingCount;
    }

private:
    const EffectShape::Parameters& parameters_;
    ScatterWork& work_;
    const ScatterMesh& mesh_;
};

int TriangleLevel(const EffectShape::Parameters& p, const Vec3& e1, const Vec3& e2) {
    const float d = p.maxEdgeLength;
    if (d == 0.0f)
        return p.maxLevel;
    // Works on squared lengths, so halving an edge divides q by 4. With a limit of 1 and a shorter
    // edge of 5, q goes 25, 6.25, 1.56, 0.39, which gives level 3. The edge between corners 1 and
    // 2 is not measured.
    float q = std::min(Math::Dot(e1, e1), Math::Dot(e2, e2));
    const float limit = d * d;
    if (q <= limit)
        return 0;
    int level = 0;
    while (level < p.maxLevel && q > limit) {
        q *= 0.25f;
        ++level;
    }
    return level;
}

void ScatterTriangle(const EffectShape::Parameters& p, PointSink& sink, const Vec3 (&corner)[3],
                     const std::uint16_t (&index)[3]) {
    const Vec3 e1 = (corner[1] - corner[0]);
    const Vec3 e2 = (corner[2] - corner[0]);
    const int level = TriangleLevel(p, e1, e2);
    // A triangle already within the length limit gets no points at all.
    if (level <= 0)
        return;
    const int n = 1 << level;
    const float inverse = static_cast<float>(n);
    TriangleLattice lattice;
    lattice.step1 = {e1.x / inverse, e1.y / inverse, e1.z / inverse};
    lattice.step2 = {e2.x / inverse, e2.y / inverse, e2.z / inverse};
    lattice.jitter1 = (lattice.step1 * p.jitter);
    lattice.jitter2 = (lattice.step2 * p.jitter);
    // Interior points only: r + 1 + t stays at or below n - 1, which keeps them off all three
    // edges. For n = 4 that makes 3 points, for n = 2 none.
    for (int r = 0; r <= n - 2; ++r) {
        const Vec3 row = (corner[0] + (lattice.step1 * static_cast<float>(r + 1)));
        for (int t = 1; t <= n - 2 - r; ++t)
            sink.Add(lattice, (row + (lattice.step2 * static_cast<float>(t))), index[0]);
    }
    // A shared edge runs the other way in its second triangle, so only one of the two emits it.
    const auto i0 = static_cast<std::int16_t>(index[0]);
    // Each edge emits only when it runs from the higher to the lower index: 9 to 5 emits, 5 to 9
    // does not. Indices above 32767 compare as negative, but both triangles see the same order.
    const auto i1 = static_cast<std::int16_t>(index[1]);
    const auto i2 = static_cast<std::int16_t>(index[2]);
    if (i1 < i0)
        for (int t = 1; t <= n - 1; ++t)
            sink.Add(lattice, (corner[0] + (lattice.step1 * static_cast<float>(t))), index[0]);
    if (i2 < i1) {
        const Vec3 e3 = (corner[2] - corner[1]);
        for (int t = 1; t <= n - 1; ++t) {
            const float k = static_cast<float>(t);
            const Vec3 along{k * e3.x / inverse, k * e3.y / inverse, k * e3.z / inverse};
            sink.Add(lattice, (corner[1] + along), index[1]);
        }
    }
    if (i0 < i2)
        for (int t = 1; t <= n - 1; ++t)
            sink.Add(lattice, (corner[0] + (lattice.step2 * static_cast<float>(t))), index[0]);
}

} // namespace

void FlushScatterBatch(const EffectShape::Parameters& parameters, ScatterWork& work,
                       std::uint32_t vertexCount, bool final) {
    for (std::size_t i = 0; i < 4; ++i) {
        // Too few points leave the later groups out, so no empty group is made. Each flush adds
        // its own groups, so one index can occur several times in the list.
        if ((final && parameters.pathMode && i == 1) || work.pendingCount <= i)
            continue;
        if (work.groupCount == work.groups.size())
            work.groups.emplace_back();
        ScatterGroup& group = work.groups[work.groupCount++];
        group.index = static_cast<std::uint8_t>(i);
        group.points.clear();
        const double shrink = parameters.groups[i].shrink;
        for (std::size_t j = i; j < work.pendingCount; j += 4) {
            ScatterPoint point = work.pending[j];
            const float scaled =
                static_cast<float>(1.0 - static_cast<double>(EffectShape::NoiseTable[j / 4]) * shrink);
            std::uint32_t bits = 0;
            std::memcpy(&bits, &scaled, 4);
            // Keeps the float's sign, exponent and top 7 fraction bits, so a normal value shifts
            // by less than 1/128. With 100 vertices, j = 5 and a factor of 1.0, 0x3F800000 becomes
            // 0x3F800069.
            bits = (bits & 0xFFFF0000u) | ((static_cast<std::uint32_t>(j) + vertexCount) & 0xFFFFu);
            std::memcpy(&point.sizeFactor, &bits, 4);
            group.points.push_back(point);
        }
    }
    work.pendingCount = 0;
}

void ScatterOverMesh(EffectShape::Parameters& p, ScatterWork& work, const ScatterMesh& mesh,
                     const Math::Transform::Value& objectTransform, const Math::Transform::Flags& objectFlags,
                     const Vec3& viewOffset) {
    // Reset before the early return, so an unusable mesh does not leave the previous run's groups
    // visible.
    work.groupCount = 0;
    work.pendingCount = 0;
    p.maxLevel = std::clamp(p.maxLevel, 0, MaxScatterLevel);
    if (p.pathMode)
        BuildPathPolyline(p);
    const std::size_t floats = 3 * static_cast<std::size_t>(mesh.vertexCount);
    if (p.maxLevel == 0 || mesh.positions.size() < floats || mesh.normals.size() < floats)
        return;
    PointSink sink(p, work, mesh);
    const Vec3 offset = (viewOffset * p.viewOffset);
    for (const Resource::MeshElement& part : mesh.parts) {
        // Material numbers share mask bits modulo 32: 1 and 33 both use bit 1.
        if (!((p.partMask >> (part.material % 32)) & 1u))
            continue;
        const std::size_t first = part.firstIndex;
        const std::size_t end = std::min<std::size_t>(first + part.indexCount, mesh.indices.size());
        // An incomplete triangle at the end of a part, or of a cut-off index list, is dropped.
        for (std::size_t k = first; k + 2 < end; k += 3) {
            const std::uint16_t index[3] = {mesh.indices[k], mesh.indices[k + 1], mesh.indices[k + 2]};
            if (std::max({index[0], index[1], index[2]}) >= mesh.vertexCount)
                continue;
            Vec3 corner[3];
            for (int c = 0; c < 3; ++c)
                corner[c] = (((ScatterVertex(mesh.normals, index[c]) * p.shellOffset) +
                              ScatterVertex(mesh.positions, index[c])) +
                             offset);
            // The wave moves the corners before ScatterTriangle measures them, so the level
            // follows the lifted shape.
            if (p.pathMode)
                ApplyPathWave(p, corner, objectTransform, objectFlags);
            ScatterTriangle(p, sink, corner, index);
        }
    }
    // Without this the points still pending, up to 256, would be lost.
    FlushScatterBatch(p, work, mesh.vertexCount, true);
}

} // namespace Engine::FX::EffectGeometry
