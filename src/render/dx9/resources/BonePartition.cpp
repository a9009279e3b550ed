// Bone partitions of a skinned optimized mesh: the triangles of each draw range are gathered into sets
// of at most the skinning limit's bones, and every set's triangles are emitted again as new vertices whose
// bone references count from the start of the palette the set loads.
#include "render/dx9/resources/MeshCache.h"

#include "render/dx9/PcRenderContext.h"

#include <bitset>
#include <cstring>

namespace Engine::Render::DX9 {
namespace {

// Byte offset of the three 16-bit bone references inside a vertex; the reads and the rewriting of
// emitted vertices both rely on it.
constexpr std::size_t BoneReferenceOffset = 24;
constexpr std::uint32_t MaxPartitionedVertices = 65536;

struct TriangleBones {
    // Three references for each of the three corners, with corner c starting at 3 * c.
    std::int16_t references[9];
};

void ReadCornerReferences(const std::uint8_t* vertex, std::int16_t* out) {
    std::memcpy(out, vertex + BoneReferenceOffset, 3 * sizeof(std::int16_t));
}

// A set of bones by number (reference / 3); the references are checked to lie below 3 x 100 first.
struct BoneSet {
    std::bitset<128> bones;
    std::size_t size = 0;

    // Counts references, not distinct bones: a missing bone named by two corners counts twice.
    // Zero still means exactly that the set covers the triangle, and otherwise the count is an
    // upper bound on how much the set would grow.
    std::size_t Missing(const TriangleBones& triangle) const {
        std::size_t n = 0;
        for (const std::int16_t reference : triangle.references)
            n += !bones.test(static_cast<std::size_t>(reference / 3));
        return n;
    }
    void Add(const TriangleBones& triangle) {
        for (const std::int16_t reference : triangle.references) {
            const auto bone = static_cast<std::size_t>(reference / 3);
            // Tested before the bit is set, so a bone repeated within the triangle raises the size
            // once.
            size += !bones.test(bone);
            bones.set(bone);
        }
    }
};

} // namespace

// Works in three stages: check the input, gather each range's triangles into bone sets, then emit
// the triangles set by set as new vertices. The input checks return false before any index group
// is touched. The entry receives the new mesh only at the very end, once the streams have been
// converted.
bool MeshCache::PartitionBones(OptimizedMeshEntry& entry, std::size_t boneCount) {
    using vur::render::PcRenderContext;
    const OptimizedMesh& source = *entry.source;
    const std::uint32_t limit = entry.skinningLimit;
    const std::uint32_t stride = source.vertexFormat == 7 ? 64 : 52;
    const std::uint32_t vertexCount = source.vertexCount;
    if (source.stride != stride || boneCount > 100)
        return false;
    // Each index may become a new vertex behind the source ones, and vertex numbers are 16-bit.
    // With the sum held to 65536 the highest number is 65535, which still fits; the 64-bit sum
    // cannot wrap on large counts.
    std::uint64_t total = vertexCount;
    for (const auto& range : source.subMeshes) {
        total += range.indexCount;
        if (total > MaxPartitionedVertices)
            return false;
    }
    const std::uint8_t* vertices = source.vertexBytes.data();
    const auto bound = static_cast<std::int32_t>(3 * boneCount);
    for (const std::uint16_t index : source.indices) {
        std::int16_t references[3];
        ReadCornerReferences(vertices + std::size_t{index} * stride, references);
        // A reference is three times a bone number. With 100 bones the bound is 300 and the
        // largest valid reference 297, bone 99, which fits the 128-bit sets. Only vertices named
        // by an index are checked, and only those are used to look up bones below.
        for (const std::int16_t reference : references)
            if (reference < 0 || reference % 3 != 0 || reference >= bound)
                return false;
    }

    auto output = std::make_unique<PartitionedMesh>();
    OptimizedMesh& out = output->geometry;
    out.vertexFormat = source.vertexFormat;
    out.stride = stride;
    out.vertexBytes.reserve(std::size_t{stride} * total);
    // The source vertices stay at the front unchanged, so emitted vertices are numbered after
    // them.
    out.vertexBytes = source.vertexBytes;
    out.subMeshes = source.subMeshes;
    // Runs parallel to the vertices with three entries each and keeps the original references,
    // also for emitted vertices whose own bytes get set-relative ones.
    output->boneReferences.reserve(3 * total);
    for (std::uint32_t v = 0; v < vertexCount; ++v) {
        std::int16_t references[3];
        ReadCornerReferences(vertices + std::size_t{v} * stride, references);
        output->boneReferences.insert(output->boneReferences.end(), references, references + 3);
    }

    PcRenderContext* context = vur::render::BufferOwnerContext();
    std::vector<TriangleBones> triangles;
    std::vector<std::uint8_t> emitted;
    std::vector<BoneSet> sets;
    std::vector<std::uint16_t> localIndices;
    std::vector<std::uint16_t> setReferences;
    for (std::size_t r = 0; r < source.subMeshes.size(); ++r) {
        const auto& range = source.subMeshes[r];
        // A range without a matching group still gets its geometry emitted, but no index groups
        // are appended for it.
        IndexGroup* group = r < entry.view.ranges.size() ? entry.view.ranges[r] : nullptr;
        if (group)
            group->cacheByte = 1;
        const std::uint16_t* indices = source.indices.data() + range.firstIndex;
        const std::size_t triangleCount = range.indexCount / 3;
        triangles.resize(triangleCount);
        for (std::size_t t = 0; t < triangleCount; ++t)
            for (int corner = 0; corner < 3; ++corner)
                ReadCornerReferences(vertices + std::size_t{indices[3 * t + corner]} * stride,
                                     triangles[t].references + 3 * corner);

        sets.assign(1, BoneSet{});
        // Greedy gathering: a triangle that some set already covers changes nothing, and otherwise
        // only the newest set may grow. With a limit of 20, a newest set of 15 bones and 6 missing
        // references, 21 exceeds the limit and a new set is opened.
        for (const TriangleBones& triangle : triangles) {
            bool covered = false;
            for (const BoneSet& set : sets)
                if (set.Missing(triangle) == 0) {
                    covered = true;
                    break;
                }
            if (covered)
                continue;
            if (limit < sets.back().size + sets.back().Missing(triangle))
                sets.emplace_back();
            sets.back().Add(triangle);
        }

        const auto firstIndex = static_cast<std::uint32_t>(out.indices.size());
        // A triangle can be covered by several sets; the flag gives it to the first of them, so it
        // is emitted only once.
        emitted.assign(triangleCount, 0);
        for (const BoneSet& set : sets) {
            // The initial set stays empty when the range has no triangles or its first triangle
            // alone exceeds the limit.
            if (set.size == 0)
                continue;
            std::int16_t local[128] = {};
            setReferences.clear();
            for (std::size_t bone = 0; bone < set.bones.size(); ++bone)
                if (set.bones.test(bone)) {
                    // Bones are packed in ascending order. A set of bones 2, 5 and 9 gets the
                    // local references 0, 3 and 6, while setReferences lists 6, 15 and 27 as what
                    // to load there. An original reference of 15 thus becomes 3.
                    local[bone] = static_cast<std::int16_t>(3 * setReferences.size());
                    setReferences.push_back(static_cast<std::uint16_t>(3 * bone));
                }
            localIndices.clear();
            for (std::size_t t = 0; t < triangleCount; ++t) {
                if (emitted[t] || set.Missing(triangles[t]) != 0)
                    continue;
                emitted[t] = 1;
                for (int corner = 0; corner < 3; ++corner) {
                    const std::uint8_t* vertex = vertices + std::size_t{indices[3 * t + corner]} * stride;
                    const std::size_t at = out.vertexBytes.size();
                    const auto number = static_cast<std::uint16_t>(at / stride);
                    out.vertexBytes.insert(out.vertexBytes.end(), vertex, vertex + stride);
                    const std::int16_t* references = triangles[t].references + 3 * corner;
                    output->boneReferences.insert(output->boneReferences.end(), references, references + 3);
                    std::int16_t localReferences[3];
                    for (int k = 0; k < 3; ++k)
                        localReferences[k] = local[references[k] / 3];
                    // Only the emitted copy is rewritten; its other bytes stay those of the source
                    // vertex.
                    std::memcpy(out.vertexBytes.data() + at + BoneReferenceOffset, localReferences,
                                sizeof localReferences);
                    localIndices.push_back(number);
                    out.indices.push_back(number);
                }
            }
            if (context && group)
                PcRenderContext::AppendIndexGroup(
                    context, group, static_cast<std::uint32_t>(localIndices.size() / 3), localIndices.data(),
                    setReferences.data(), static_cast<std::uint32_t>(setReferences.size()));
        }
        // The sets of a range are emitted one after another, so the range remains one contiguous
        // run in the new index list.
        out.subMeshes[r].firstIndex = firstIndex;
        out.subMeshes[r].indexCount = static_cast<std::uint32_t>(out.indices.size()) - firstIndex;
        if (context && group && group->indexBuffer) {
            PcRenderContext::ReleaseIndexBuffer(context, group->indexBuffer);
            group->indexBuffer = nullptr;
        }
    }

    out.vertexCount = static_cast<std::uint32_t>(out.vertexBytes.size() / stride);
    out.streams =
        Engine::Render::ConvertVertexStream(out.vertexFormat, out.vertexCount, stride, out.vertexBytes);
    if (!out.streams.valid)
        return false;
    entry.partitioned = std::move(output);
    return true;
}

} // namespace Engine::Render::DX9
