// Skinned meshes deformed on the processor, for the consumers that need the deformed vertices (the
// Direct3D 9 per-object draw, effects emitting from a mesh's surface): the bone matrices of a mesh's bones
// in the object's current pose and, by the mesh's form, its skinned positions, normals and tangents.
//
// Two mesh forms: the optimised geometry, whose vertices carry bone indices (palette rows of three, so
// index i is bone i / 3) and three weights; and the older form, in which each bone of the mesh's bone
// table lists its weighted vertices (one word each: the weight as a float, the vertex in its low 16 bits).
// Main thread; a geometry is shared and may outlive the frame it was built in.
#pragma once

#include "core/math/Transform.h"
#include "world/objects/TransformValue.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vur::ziz {
struct GameObject;
}
namespace vur::ziz::GaoMesh {
struct OptimizedGeometry;
}
namespace Engine::Resource {
struct MeshRecord;
}

namespace Engine::Animation::Skinning {

// One bone of a pose the caller supplies instead of the object's current bones.
struct PoseEntry {
    World::TransformValue transform;
    std::uint8_t valid = 0;
};
// A caller's pose context: while one is given, the object's current bones are used.
struct PoseContext;

// What BuildGeometry leaves to the consumer: 0 positions, 1 positions and normals, 2 bone matrices only
// (optimised form; the older form then also gives positions and normals).
enum class OutputMode : int { Positions = 0, WithNormals = 1, MatricesOnly = 2 };

struct Geometry {
    std::vector<float> positions; // 3 per vertex
    std::vector<float> normals;   // 3 per vertex, or empty
    std::vector<float> tangents;  // 3 per vertex, or empty
    // One per bone of the mesh's bone table, in its order (the identity for a bone without influences),
    // with the flags each product reported.
    std::vector<Math::Transform::Value> boneMatrices;
    std::vector<Math::Transform::Flags> boneFlags;
    bool matricesOnly = false;
    bool optimised = false;

    // Positions (and, with normals, normals and tangents where the geometry has them) of the optimised
    // form's vertices skinned by the bone matrices; a vertex no slot moves keeps its source values.
    void SkinVertices(const vur::ziz::GaoMesh::OptimizedGeometry& geometry, const float* sourcePositions,
                      bool withNormals);
    // Smooth normals of the positions over the triangles of indices, area-weighted; mirror negates the x of
    // both edges (a mirrored draw).
    void AccumulateNormals(std::uint32_t vertexCount, const std::uint16_t* indices, std::size_t indexCount,
                           bool mirror, std::vector<float>& out) const;
};

// The skinned geometry of one of the object's meshes; null when the mesh has no bone table, the object is
// not skinned (flag 0x200000) or neither form's source matches.
std::shared_ptr<Geometry> BuildGeometry(const vur::ziz::GameObject& object, const Resource::MeshRecord& mesh,
                                        const vur::ziz::GaoMesh::OptimizedGeometry* optimised,
                                        const float* sourcePositions, std::uint32_t sourceVertexCount,
                                        const std::vector<PoseEntry>* poseList, OutputMode mode,
                                        const PoseContext* context);

// The mesh's positions waved by the object's wave deformers and skinned; empty when the mesh's position
// list does not hold three floats per vertex.
std::vector<float> DeformedPositions(const vur::ziz::GameObject& object, const Resource::MeshRecord& mesh);

// The row form of a bone transform: rotation rows (scaled per row when it has scale; the identity without
// rotation and scale) with 0 in the fourth column, then (translation, 1).
void BoneMatrixRows(float (&out)[4][4], const Math::Transform::Value& value,
                    const Math::Transform::Flags& flags);

} // namespace Engine::Animation::Skinning
