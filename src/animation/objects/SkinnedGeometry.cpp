#include "animation/objects/SkinnedGeometry.h"

#include "animation/objects/Skinning.h"
#include "animation/objects/SkinningSixteen.h"
#include "core/math/Row4.h"
#include "core/platform/ProcessorFeatures.h"
#include "render/ObjectVisual.h"
#include "resources/GraphicObjects.h"
#include "world/components/wave/WaveDeformation.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace Engine::Animation::Skinning {

namespace {

constexpr std::uint32_t MirroredVisual = 0x8000;

bool OptimisedKind(std::uint32_t format) {
    return format == 3 || format == 7;
}

// p x rows 0-2 + row 3 (point) or p x rows 0-2 (direction).
void TransformRow(const float (&rows)[4][4], const float* p, bool point, float* out) {
    for (int c = 0; c < 3; ++c)
        out[c] = p[0] * rows[0][c] + p[1] * rows[1][c] + p[2] * rows[2][c] + (point ? rows[3][c] : 0.0f);
}

void NormaliseIfLong(float* v) {
    const float squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (squared > 1e-16f) {
        const float inverse = 1.0f / std::sqrt(squared);
        v[0] *= inverse;
        v[1] *= inverse;
        v[2] *= inverse;
    }
}

using Math::Detail::LoadRow;
using Math::Detail::Row4;
using Math::Detail::Splat;
using Int4 = Math::Detail::Int4;

// One palette entry as vectors: rows 0-2 (0 in the fourth lane), then (translation, 1). The fourth lane
// of a skinned point is then 1 for a real entry and 0 for the zero entry, which marks whether a slot moved
// the vertex without a separate test.
struct SkinRows {
    Row4 r[4];
};

// The palette indexed by a slot's index itself: entry 3b is bone b, every other entry (an index that is
// not a row of three, or past the bones) and the last one are zero, so a slot reads its rows with one
// clamp and no branch. Indices from 0x8000 on are negative in the stored form and read the zero entry.
void FillSkinPalette(std::vector<SkinRows>& palette, const std::vector<Math::Transform::Value>& matrices,
                     const std::vector<Math::Transform::Flags>& flags, std::size_t bones) {
    const std::size_t entries = std::min<std::size_t>(3 * bones, 0x8000);
    palette.assign(entries + 1, SkinRows{});
    for (std::size_t b = 0; 3 * b < entries; ++b) {
        float rows[4][4];
        BoneMatrixRows(rows, matrices[b], flags[b]);
        for (int r = 0; r < 4; ++r)
            palette[3 * b].r[r] = LoadRow(rows[r]);
    }
}

struct SkinInputs {
    const float* positions;
    const std::uint16_t* indices; // four per vertex, the first three used
    const float* weights;         // three per vertex
    const float* normals;         // or null
    const float* tangents;        // or null
    const SkinRows* palette;
    std::uint32_t last; // the zero entry
};

[[gnu::always_inline]] inline const SkinRows& SlotRows(const SkinInputs& in, std::size_t v, int k) {
    const std::uint32_t u = in.indices[4 * v + k];
    return in.palette[u < in.last ? u : in.last];
}

// w * (p x rows 0-2 + row 3) over the three slots, in slot order; lane 3 of each term is w for a slot that
// counts (a real entry and a weight that is not 0), and 0 otherwise.
struct SkinSum {
    Row4 sum;
    bool moved;
};
[[gnu::always_inline]] inline SkinSum SkinPoint(const SkinInputs& in, std::size_t v, Row4 p) {
    const Row4 x = Splat(p[0]), y = Splat(p[1]), z = Splat(p[2]);
    Row4 sum = Splat(0.0f);
    Int4 counts = {};
    for (int k = 0; k < 3; ++k) {
        const SkinRows& m = SlotRows(in, v, k);
        const Row4 term = Splat(in.weights[3 * v + k]) * (x * m.r[0] + y * m.r[1] + z * m.r[2] + m.r[3]);
        sum += term;
        counts |= term != Splat(0.0f);
    }
    return {sum, counts[3] != 0};
}

// The same for a direction: w * (d x rows 0-2 + 0).
[[gnu::always_inline]] inline Row4 SkinDirection(const SkinInputs& in, std::size_t v, const float* d) {
    const Row4 x = Splat(d[0]), y = Splat(d[1]), z = Splat(d[2]);
    Row4 sum = Splat(0.0f);
    for (int k = 0; k < 3; ++k) {
        const SkinRows& m = SlotRows(in, v, k);
        sum += Splat(in.weights[3 * v + k]) * (x * m.r[0] + y * m.r[1] + z * m.r[2] + Splat(0.0f));
    }
    return sum;
}

[[gnu::always_inline]] inline void StoreThree(float* out, Row4 r) {
    std::memcpy(out, &r, 3 * sizeof(float));
}

// Positions only, from vertex `first` on. All but the last vertex load four floats; the last is copied so
// nothing past the list is read.
void SkinPositions(const SkinInputs& in, std::size_t first, std::size_t n, float* out) {
    const std::size_t body = n - 1;
    for (std::size_t v = first; v < body; ++v) {
        const Row4 p = LoadRow(in.positions + 3 * v);
        const SkinSum s = SkinPoint(in, v, p);
        StoreThree(out + 3 * v, s.moved ? s.sum : p);
    }
    const float* last = in.positions + 3 * body;
    const Row4 p = {last[0], last[1], last[2], 0.0f};
    const SkinSum s = SkinPoint(in, body, p);
    StoreThree(out + 3 * body, s.moved ? s.sum : p);
}

#if defined(__x86_64__)

// Two vertices at a time in 256-bit vectors (lanes 0-3 the first vertex, 4-7 the second), with the same
// operations in the same order per lane as SkinPoint, so each vertex ends bit for bit where the narrow
// loop puts it. Plain AVX arithmetic: no fused multiply-add, which would round differently.
using Row8 = float __attribute__((vector_size(32)));
using Int8 = int __attribute__((vector_size(32)));

__attribute__((target("avx2"), always_inline)) inline Row8 Pair(Row4 a, Row4 b) {
    return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7);
}

// The pairs of vertices whose second vertex is not the last (its four-float load stays inside the list);
// returns the first vertex left to the narrow loop.
__attribute__((target("avx2"))) std::size_t SkinPositionPairs(const SkinInputs& in, std::size_t n,
                                                                float* out) {
    // The inputs in registers: the stores to out could otherwise be taken to change them.
    const float* const positions = in.positions;
    const std::uint16_t* const indices = in.indices;
    const float* const weights = in.weights;
    const SkinRows* const palette = in.palette;
    const std::uint32_t last = in.last;
    const auto rows = [&](std::size_t vertex, int k) -> const SkinRows& {
        const std::uint32_t u = indices[4 * vertex + k];
        return palette[u < last ? u : last];
    };
    std::size_t v = 0;
    for (; v + 2 < n; v += 2) {
        const Row8 p = Pair(LoadRow(positions + 3 * v), LoadRow(positions + 3 * v + 3));
        const Row8 x = __builtin_shufflevector(p, p, 0, 0, 0, 0, 4, 4, 4, 4);
        const Row8 y = __builtin_shufflevector(p, p, 1, 1, 1, 1, 5, 5, 5, 5);
        const Row8 z = __builtin_shufflevector(p, p, 2, 2, 2, 2, 6, 6, 6, 6);
        const float* w = weights + 3 * v;
        Row8 sum = {};
        Int8 counts = {};
#pragma clang loop unroll(full)
        for (int k = 0; k < 3; ++k) {
            const SkinRows& a = rows(v, k);
            const SkinRows& b = rows(v + 1, k);
            const Row8 weight = {w[k], w[k], w[k], w[k], w[3 + k], w[3 + k], w[3 + k], w[3 + k]};
            const Row8 term = weight * (x * Pair(a.r[0], b.r[0]) + y * Pair(a.r[1], b.r[1]) +
                                        z * Pair(a.r[2], b.r[2]) + Pair(a.r[3], b.r[3]));
            sum += term;
            counts |= term != Row8{};
        }
        // Either vertex that no slot moved keeps its source values.
        const Int8 moved = __builtin_shufflevector(counts, counts, 3, 3, 3, 3, 7, 7, 7, 7) != Int8{};
        const Row8 chosen = reinterpret_cast<Row8>((reinterpret_cast<Int8>(sum) & moved) |
                                                   (reinterpret_cast<Int8>(p) & ~moved));
        const Row4 first = __builtin_shufflevector(chosen, chosen, 0, 1, 2, 4);
        const Row4 rest = __builtin_shufflevector(chosen, chosen, 5, 6, 5, 6);
        Math::Detail::StoreRow(out + 3 * v, first);
        std::memcpy(out + 3 * v + 4, &rest, 2 * sizeof(float));
    }
    return v;
}

bool WideSkinning() {
    return Engine::Platform::Processor().avx2;
}

#else

std::size_t SkinPositionPairs(const SkinInputs&, std::size_t, float*) {
    return 0;
}
bool WideSkinning() {
    return false;
}

#endif

// Positions only: sixteen vertices at a time where the processor has 512-bit vectors and the bones fit
// the tables, else pairs of vertices at a time where it has 256-bit vectors, the rest one at a time.
void SkinAllPositions(const SkinInputs& in, std::size_t bones, std::size_t n, float* out) {
    if (bones <= SixteenWideBones && SixteenWide()) {
        const std::size_t first = SkinPositionsBySixteen(in.positions, in.indices, in.weights,
                                                         reinterpret_cast<const float*>(in.palette), bones, n, out);
        SkinPositions(in, first, n, out);
        return;
    }
    const std::size_t first = WideSkinning() ? SkinPositionPairs(in, n, out) : 0;
    SkinPositions(in, first, n, out);
}

// Positions with normals and tangents (either list may be absent): each direction is summed like the
// position and normalised when it is not too short; a vertex no slot moves keeps its source values.
void SkinWithDirections(const SkinInputs& in, std::size_t n, float* outP, float* outN, float* outT) {
    for (std::size_t v = 0; v < n; ++v) {
        const float* source = in.positions + 3 * v;
        const Row4 p = {source[0], source[1], source[2], 0.0f};
        const SkinSum s = SkinPoint(in, v, p);
        StoreThree(outP + 3 * v, s.moved ? s.sum : p);
        for (auto [from, to] : {std::pair{in.normals, outN}, std::pair{in.tangents, outT}}) {
            if (!from)
                continue;
            if (!s.moved) {
                std::copy(from + 3 * v, from + 3 * v + 3, to + 3 * v);
                continue;
            }
            const Row4 sum = SkinDirection(in, v, from + 3 * v);
            float d[3] = {sum[0], sum[1], sum[2]};
            NormaliseIfLong(d);
            std::copy(d, d + 3, to + 3 * v);
        }
    }
}

} // namespace

void BoneMatrixRows(float (&out)[4][4], const Math::Transform::Value& value,
                    const Math::Transform::Flags& flags) {
    for (int r = 0; r < 3; ++r) {
        const float scale = flags.hasScale ? value.m[r][3] : 1.0f;
        for (int c = 0; c < 3; ++c)
            out[r][c] =
                (flags.hasRotation || flags.hasScale) ? value.m[r][c] * scale : (r == c ? 1.0f : 0.0f);
        out[r][3] = 0.0f;
    }
    for (int c = 0; c < 3; ++c)
        out[3][c] = value.m[3][c];
    out[3][3] = 1.0f;
}

void Geometry::SkinVertices(const vur::ziz::GaoMesh::OptimizedGeometry& g, const float* source,
                            bool withNormals) {
    const std::size_t n = g.vertexCount;
    const std::size_t floats = n * 3;
    positions.resize(floats);
    const std::vector<float>& sourceNormals = g.streams.normals;
    const std::vector<float>& sourceTangents = g.streams.extraVectors;
    const bool skinNormals = withNormals && sourceNormals.size() == floats;
    const bool skinTangents = withNormals && sourceTangents.size() == floats;
    if (skinNormals)
        normals.resize(floats);
    if (skinTangents)
        tangents.resize(floats);
    const std::vector<std::uint16_t>& quadruples = g.streams.skinIndices;
    const std::vector<float>& weights = g.streams.skinWeights;
    // Without a complete index and weight list no vertex is moved.
    std::size_t boneCount = std::min(boneMatrices.size(), boneFlags.size());
    if (quadruples.size() < 4 * n || weights.size() < 3 * n)
        boneCount = 0;
    if (boneCount == 0 || n == 0) {
        std::copy(source, source + floats, positions.begin());
        if (skinNormals)
            normals.assign(sourceNormals.begin(), sourceNormals.end());
        if (skinTangents)
            tangents.assign(sourceTangents.begin(), sourceTangents.end());
        return;
    }
    std::vector<SkinRows> palette;
    FillSkinPalette(palette, boneMatrices, boneFlags, boneCount);
    const SkinInputs in{source,
                        quadruples.data(),
                        weights.data(),
                        skinNormals ? sourceNormals.data() : nullptr,
                        skinTangents ? sourceTangents.data() : nullptr,
                        palette.data(),
                        static_cast<std::uint32_t>(palette.size() - 1)};
    if (!skinNormals && !skinTangents)
        SkinAllPositions(in, boneCount, n, positions.data());
    else
        SkinWithDirections(in, n, positions.data(), skinNormals ? normals.data() : nullptr,
                           skinTangents ? tangents.data() : nullptr);
}

void Geometry::AccumulateNormals(std::uint32_t n, const std::uint16_t* indices, std::size_t count,
                                 bool mirror, std::vector<float>& out) const {
    out.assign(static_cast<std::size_t>(n) * 3, 0.0f);
    if (!indices || positions.size() != static_cast<std::size_t>(n) * 3)
        return;
    for (std::size_t j = 0; 3 * j + 2 < count; ++j) {
        const std::uint16_t a = indices[3 * j], b = indices[3 * j + 1], c = indices[3 * j + 2];
        if (a >= n || b >= n || c >= n)
            continue;
        const float* p0 = &positions[3 * a];
        const float* p1 = &positions[3 * b];
        const float* p2 = &positions[3 * c];
        Math::Vec3 e1{p0[0] - p1[0], p0[1] - p1[1], p0[2] - p1[2]};
        Math::Vec3 e2{p0[0] - p2[0], p0[1] - p2[1], p0[2] - p2[2]};
        if (mirror) {
            e1.x = -e1.x;
            e2.x = -e2.x;
        }
        const Math::Vec3 normal = Math::Cross(e1, e2);
        for (const std::uint16_t vertex : {a, b, c}) {
            out[3 * vertex] += normal.x;
            out[3 * vertex + 1] += normal.y;
            out[3 * vertex + 2] += normal.z;
        }
    }
    for (std::size_t v = 0; v < n; ++v) {
        float* x = &out[3 * v];
        const float squared = x[0] * x[0] + x[1] * x[1] + x[2] * x[2];
        if (squared == 0.0f)
            continue;
        const float inverse = 1.0f / std::sqrt(squared);
        for (int c = 0; c < 3; ++c)
            x[c] = std::isinf(squared) ? NAN : x[c] * inverse;
    }
}

std::shared_ptr<Geometry> BuildGeometry(const vur::ziz::GameObject& object, const Resource::MeshRecord& mesh,
                                        const vur::ziz::GaoMesh::OptimizedGeometry* optimised,
                                        const float* source, std::uint32_t sourceCount,
                                        const std::vector<PoseEntry>* poseList, OutputMode mode,
                                        const PoseContext* context) {
    if (!mesh.bones || !(object.flagWord & vur::ziz::ObjectFlags::Children))
        return nullptr;
    const auto& bones = mesh.bones->bones;
    auto geometry = std::make_shared<Geometry>();
    geometry->boneMatrices.reserve(bones.size());
    geometry->boneFlags.reserve(bones.size());
    const bool mirror = object.visual && (object.visual->visualFlags & MirroredVisual);
    for (const Resource::BoneTable::Bone& bone : bones) {
        Math::Transform::Value matrix = Math::Transform::Value::Identity();
        Math::Transform::Flags flags{};
        const World::TransformValue* pose = nullptr;
        World::TransformValue scratch = World::TransformValue::Identity();
        if (!bone.words.empty()) {
            if (!poseList || context) {
                pose = BoneMatrix(&object, bone.id, scratch).transform;
            } else if (bone.id < poseList->size() && (*poseList)[bone.id].valid) {
                pose = &(*poseList)[bone.id].transform;
            }
        }
        if (pose) {
            Math::Transform::Value bind = bone.transform;
            if (mirror)
                for (auto& row : bind.m)
                    row[0] = -row[0];
            Math::Transform::MultiplyCopies(flags, matrix, bind, bone.flags, pose->matrix, pose->flags);
        }
        geometry->boneMatrices.push_back(matrix);
        geometry->boneFlags.push_back(flags);
    }
    if (optimised && OptimisedKind(optimised->vertexFormat) &&
        optimised->streams.skinIndices.size() == 4 * static_cast<std::size_t>(optimised->vertexCount) &&
        optimised->streams.skinWeights.size() == 3 * static_cast<std::size_t>(optimised->vertexCount) &&
        source && sourceCount == optimised->vertexCount) {
        geometry->optimised = true;
        if (mode == OutputMode::MatricesOnly)
            geometry->matricesOnly = true;
        else
            geometry->SkinVertices(*optimised, source, mode == OutputMode::WithNormals);
        return geometry;
    }
    const auto n = static_cast<std::uint32_t>(std::max(mesh.vertexCount, 0));
    if (!source || sourceCount != n)
        return nullptr;
    geometry->positions.assign(static_cast<std::size_t>(n) * 3, 0.0f);
    for (std::size_t b = bones.size(); b-- > 0;) {
        float rows[4][4];
        BoneMatrixRows(rows, geometry->boneMatrices[b], geometry->boneFlags[b]);
        for (const std::uint32_t word : bones[b].words) {
            const std::uint32_t vertex = word & 0xFFFF;
            if (vertex >= n)
                continue;
            const float weight = std::bit_cast<float>(word);
            float p[3];
            TransformRow(rows, source + 3 * vertex, true, p);
            for (int c = 0; c < 3; ++c)
                geometry->positions[3 * vertex + c] += weight * p[c];
        }
    }
    if (mode != OutputMode::Positions && mesh.normals.size() == static_cast<std::size_t>(n) * 3)
        geometry->AccumulateNormals(n, mesh.positionIndices.data(), mesh.positionIndices.size(), mirror,
                                    geometry->normals);
    return geometry;
}

std::vector<float> DeformedPositions(const vur::ziz::GameObject& object, const Resource::MeshRecord& mesh) {
    const auto n = static_cast<std::uint32_t>(std::max(mesh.vertexCount, 0));
    if (mesh.positions.size() != static_cast<std::size_t>(n) * 3)
        return {};
    std::vector<float> waved;
    const float* source = mesh.positions.data();
    if (n > 0) {
        waved.resize(mesh.positions.size());
        if (FX::WaveDeformation::ApplyToMesh(&object, &mesh, mesh.positions.data(), n, {}, waved.data(),
                                             nullptr))
            source = waved.data();
        else
            waved.clear();
    }
    if (auto geometry =
            BuildGeometry(object, mesh, nullptr, source, n, nullptr, OutputMode::Positions, nullptr))
        return std::move(geometry->positions);
    if (!waved.empty())
        return waved;
    return mesh.positions;
}

} // namespace Engine::Animation::Skinning
