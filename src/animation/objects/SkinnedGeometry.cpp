#include "animation/objects/SkinnedGeometry.h"

#include "animation/objects/Skinning.h"
#include "render/ObjectVisual.h"
#include "resources/GraphicObjects.h"
#include "world/components/wave/WaveDeformation.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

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
        normals.assign(floats, 0.0f);
    if (skinTangents)
        tangents.assign(floats, 0.0f);
    struct Rows {
        float m[4][4];
    };
    std::vector<Rows> rows(std::min(boneMatrices.size(), boneFlags.size()));
    for (std::size_t b = 0; b < rows.size(); ++b)
        BoneMatrixRows(rows[b].m, boneMatrices[b], boneFlags[b]);
    const std::vector<std::uint16_t>& quadruples = g.streams.skinIndices;
    const std::vector<float>& weights = g.streams.skinWeights;
    // Without a complete index and weight list no vertex is moved.
    if (quadruples.size() < 4 * n || weights.size() < 3 * n)
        rows.clear();
    const std::size_t boneCount = rows.size();
    if (!skinNormals && !skinTangents) {
        // Positions only: the sums stay in registers.
        for (std::size_t v = 0; v < n; ++v) {
            const float px = source[3 * v], py = source[3 * v + 1], pz = source[3 * v + 2];
            float ax = 0.0f, ay = 0.0f, az = 0.0f;
            bool moved = false;
            for (int k = 0; k < 3 && boneCount; ++k) {
                const auto index = static_cast<std::int16_t>(quadruples[4 * v + k]);
                const float w = weights[3 * v + k];
                const auto bone = static_cast<std::size_t>(index / 3);
                if (index < 0 || index % 3 != 0 || w == 0.0f || bone >= boneCount)
                    continue;
                const auto& m = rows[bone].m;
                ax += w * (px * m[0][0] + py * m[1][0] + pz * m[2][0] + m[3][0]);
                ay += w * (px * m[0][1] + py * m[1][1] + pz * m[2][1] + m[3][1]);
                az += w * (px * m[0][2] + py * m[1][2] + pz * m[2][2] + m[3][2]);
                moved = true;
            }
            float* out = &positions[3 * v];
            out[0] = moved ? ax : px;
            out[1] = moved ? ay : py;
            out[2] = moved ? az : pz;
        }
        return;
    }
    for (std::size_t v = 0; v < n; ++v) {
        const float* p = source + 3 * v;
        float* outP = &positions[3 * v];
        const float px = p[0], py = p[1], pz = p[2];
        float sumP[3] = {};
        float sumN[3] = {};
        float sumT[3] = {};
        bool moved = false;
        for (int k = 0; k < 3 && boneCount; ++k) {
            const auto index = static_cast<std::int16_t>(quadruples[4 * v + k]);
            const float w = weights[3 * v + k];
            const auto bone = static_cast<std::size_t>(index / 3);
            if (index < 0 || index % 3 != 0 || w == 0.0f || bone >= boneCount)
                continue;
            const auto& m = rows[bone].m;
            for (int c = 0; c < 3; ++c)
                sumP[c] += w * (px * m[0][c] + py * m[1][c] + pz * m[2][c] + m[3][c]);
            float t[3];
            if (skinNormals) {
                TransformRow(m, &sourceNormals[3 * v], false, t);
                for (int c = 0; c < 3; ++c)
                    sumN[c] += w * t[c];
            }
            if (skinTangents) {
                TransformRow(m, &sourceTangents[3 * v], false, t);
                for (int c = 0; c < 3; ++c)
                    sumT[c] += w * t[c];
            }
            moved = true;
        }
        if (moved)
            std::copy(sumP, sumP + 3, outP);
        if (!moved) {
            for (int c = 0; c < 3; ++c) {
                outP[c] = p[c];
                if (skinNormals)
                    normals[3 * v + c] = sourceNormals[3 * v + c];
                if (skinTangents)
                    tangents[3 * v + c] = sourceTangents[3 * v + c];
            }
            continue;
        }
        if (skinNormals) {
            NormaliseIfLong(sumN);
            std::copy(sumN, sumN + 3, &normals[3 * v]);
        }
        if (skinTangents) {
            NormaliseIfLong(sumT);
            std::copy(sumT, sumT + 3, &tangents[3 * v]);
        }
    }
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
