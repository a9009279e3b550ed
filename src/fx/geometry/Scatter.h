// The first game's surface scatter: a kind-11 effect shape (fx/EffectShape.h) turns an object's mesh into
// camera-facing billboards. Points are scattered over the mesh's triangles on a subdivided lattice jittered
// by the shared noise table, optionally lifted onto a path network and waved, collected in pending batches
// of 256 that are dealt into four interleaved groups, and emitted as one render batch per group. The scene
// build asks ClassifyFade first and, for 2, calls GenerateEffectGeometry and submits every batch with its
// material. Everything is kept in a ScatterWork that the caller reuses, so a frame allocates nothing once
// the lists have grown. Main thread.
#pragma once

#include "core/math/Transform.h"
#include "core/math/Vector.h"
#include "fx/EffectShape.h"
#include "render/nodes/NodeGeometry.h"
#include "resources/GraphicObjects.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vur::ziz {
struct GameObject;
}
namespace Engine::Render {
struct Material;
}

namespace Engine::FX::EffectGeometry {

inline constexpr std::size_t PendingPoints = 256;
inline constexpr std::int32_t MaxScatterLevel = 8;

struct ScatterPoint {
    Math::Vec3 position;
    std::uint32_t value = 0; // the colour of a mesh vertex
    float sizeFactor = 1.0f; // in a group: shrink in the upper 16 bits, the point's number in the lower
};

struct ScatterGroup {
    std::uint8_t index = 0; // 0 to 3
    std::vector<ScatterPoint> points;
};

struct Batch {
    vur::ziz::NodeGeometry geometry;
    Render::Material* material = nullptr;
};

// The mesh a shape scatters over: normals (3 floats per vertex), triangle indices and the parts that cut
// them up by material number, with the vertex positions (after skinning) and per-vertex values given by
// the caller.
struct ScatterMesh {
    std::uint32_t vertexCount = 0;
    std::span<const float> normals;
    std::span<const std::uint16_t> indices;
    std::span<const Resource::MeshElement> parts;
    std::span<const float> positions;
    std::span<const std::uint32_t> values;

    // The normals, indices and parts of a mesh record, with its own positions and colours.
    static ScatterMesh Of(const Resource::MeshRecord& mesh);
};

// The scatter's frame state. Lists past the counts keep their capacity for the next frame.
struct ScatterWork {
    std::array<ScatterPoint, PendingPoints> pending;
    std::size_t pendingCount = 0;
    std::vector<ScatterGroup> groups;
    std::size_t groupCount = 0;
    std::vector<Batch> batches;
    std::size_t batchCount = 0;

    std::span<const ScatterGroup> Groups() const { return {groups.data(), groupCount}; }
    std::span<const Batch> Batches() const { return {batches.data(), batchCount}; }
};

// 0: nothing; 1: the scene build draws the object's own visual its special way; 2: generate. x = fade
// scale * fade level / 64 clamped to [0, 1]; nothing while x * x < 0.5.
int ClassifyFade(const EffectShape::Parameters& parameters, std::uint32_t fadeLevel, bool pass);

// Four corners (P + f (R k s - U s), P + f (-R k s - U s), P + f (-R k s + U s), P + f (R k s + U s)), R
// and U the view's first two columns, texture coordinates (0, 0), (1, 0), (1, 1), (0, 1), all with the
// value as colour.
struct BillboardVertex {
    Math::Vec3 position;
    float u = 0.0f;
    float v = 0.0f;
    std::uint32_t colour = 0;
};
std::array<BillboardVertex, 4> MakeBillboardQuad(const ScatterPoint& point,
                                                 const Math::Transform::Value& view, double size,
                                                 float aspect, std::uint32_t value);

// With path mode and a graphic: bits 11-15 of every material layer's flag word become the fade level
// the view's depth axis picks between the material fade near and far values.
void ApplyFadeToMaterials(const EffectShape::Parameters& parameters, Resource::GraphicObject* graphic,
                          const Math::Transform::Value& view, const Math::Transform::Flags& viewFlags);

// Scatters the points into work's groups (emptied first); the maximum level is clamped to 0..8 and
// stored back, and path mode builds the path polyline once.
void ScatterOverMesh(EffectShape::Parameters& parameters, ScatterWork& work, const ScatterMesh& mesh,
                     const Math::Transform::Value& objectTransform, const Math::Transform::Flags& objectFlags,
                     const Math::Vec3& viewOffset);

// Deals the pending points into up to four groups (group i takes points i, i + 4, ...), skipping group 1
// in the final flush of path mode, then empties the pending batch.
void FlushScatterBatch(const EffectShape::Parameters& parameters, ScatterWork& work,
                       std::uint32_t vertexCount, bool final);

// Every group of the object's scatter as a render batch with its material; empty without a visual.
// fadeLevel is the object's fade level (0 to 255), which the scene build knows.
std::span<const Batch> GenerateEffectGeometry(vur::ziz::GameObject& object,
                                              EffectShape::Parameters& parameters, const ScatterMesh& mesh,
                                              const Math::Transform::Value& view,
                                              const Math::Transform::Flags& viewFlags,
                                              const Math::Vec3& viewOffset, std::uint32_t fadeLevel,
                                              ScatterWork& work);

// Path mode: the polyline of at most 49 points along the path network's first links from its root,
// built once (bit 0 of the run-time word records it), with its unit segment directions.
inline constexpr std::size_t MaxPathPoints = 49;
void BuildPathPolyline(EffectShape::Parameters& parameters);
// The path's height under the point: the mean height of its projections that fall on segments, else the
// height of the nearest polyline point; nothing without a path.
void PathHeightAt(const EffectShape::Parameters& parameters, Math::Vec3& point);
// Lifts three corners onto the path at their centroid plus the shell offset and a cosine wave along y.
void ApplyPathWave(const EffectShape::Parameters& parameters, Math::Vec3 (&corners)[3],
                   const Math::Transform::Value& objectTransform, const Math::Transform::Flags& objectFlags);

} // namespace Engine::FX::EffectGeometry
