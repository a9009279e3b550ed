// Seeds of the optimized-mesh reader (fuzz/targets/optimized_mesh.cpp): meshes of the three strides, a
// skinned one that needs partitions, and the refused shapes (too many vertices, a range of 4 indices, an
// index past the vertices, a reference that is no palette row). The object shadows' reader
// (fuzz/targets/object_shadow_mesh.cpp) takes the same input: a plain and a skinned source, a skinned
// stride of 51, and an index past the vertices.
#include "seeds/SeedWriter.h"
#include "support/ByteWriter.h"
#include "support/OptimizedMeshBuilder.h"

namespace Karnwick::Fuzz {

using namespace Karnwick::Testing;

namespace {

std::vector<std::uint8_t> MeshInput(const vur::ziz::GaoMesh::OptimizedGeometry& mesh, std::uint8_t bones) {
    ByteWriter w;
    w.U32(mesh.vertexCount).U32(mesh.stride).U32(static_cast<std::uint32_t>(mesh.indices.size()));
    w.U32(static_cast<std::uint32_t>(mesh.subMeshes.size())).U8(bones);
    for (const auto& range : mesh.subMeshes)
        w.U32(range.firstIndex).U32(range.indexCount);
    for (const std::uint16_t index : mesh.indices)
        w.U16(index);
    w.Bytes(mesh.vertexBytes);
    return w.Take();
}

OptimizedMeshBuilder Skinned(std::uint32_t kind, std::uint32_t stride) {
    OptimizedMeshBuilder builder(kind, stride);
    for (std::int16_t t = 0; t < 8; ++t) {
        builder.Vertex(t, 0, 0, {static_cast<std::int16_t>(3 * t), static_cast<std::int16_t>(3 * t + 3), 0});
        builder.Vertex(t, 1, 0,
                       {static_cast<std::int16_t>(3 * t + 6), 0, static_cast<std::int16_t>(3 * t + 9)});
        builder.Vertex(t, 2, 0,
                       {static_cast<std::int16_t>(3 * t + 12), static_cast<std::int16_t>(3 * t + 15), 0});
        const auto v = static_cast<std::uint16_t>(3 * t);
        builder.Triangle(v, v + 1, v + 2);
    }
    return builder.Range(0, 12).Range(12, 12);
}

} // namespace

void WriteMeshSeeds(SeedWriter& out) {
    // Choice: kind index (0 kind 3, 1 kind 7, 2 kind 9) + 3 x (limit - 16).
    out.Add(
        "optimized_mesh", "lit-36",
        MeshInput(*OptimizedMeshBuilder(9, 36).Vertices(6).Triangle(0, 1, 2).Triangle(3, 4, 5).Build(), 0),
        2);
    out.Add("optimized_mesh", "skinned-52-partitioned", MeshInput(*Skinned(3, 52).Build(), 30), 0);
    out.Add("optimized_mesh", "skinned-64-partitioned", MeshInput(*Skinned(7, 64).Build(), 30), 1);
    out.Add("optimized_mesh", "skinned-52-fits", MeshInput(*Skinned(3, 52).Build(), 30), 3 * 40);
    out.Add(
        "optimized_mesh", "65537-vertices",
        MeshInput(*OptimizedMeshBuilder(9, 36).Vertices(3).Triangle(0, 1, 2).ClaimVertexCount(65537).Build(),
                  0),
        2);
    out.Add(
        "optimized_mesh", "range-of-4",
        MeshInput(
            *OptimizedMeshBuilder(9, 36).Vertices(3).Triangle(0, 1, 2).Triangle(0, 1, 2).Range(0, 4).Build(),
            0),
        2);
    out.Add("optimized_mesh", "index-past-vertices",
            MeshInput(*OptimizedMeshBuilder(9, 36).Vertices(3).Triangle(0, 1, 3).Build(), 0), 2);
    out.Add("optimized_mesh", "reference-4",
            MeshInput(*OptimizedMeshBuilder(3, 52).Vertices(3, {0, 4, 0}).Triangle(0, 1, 2).Build(), 20), 0);
    // Choice: the layout's index in 0, 2, 3, 5, 6, 7, 8, 16.
    out.Add("object_shadow_mesh", "plain-36",
            MeshInput(*OptimizedMeshBuilder(9, 36).Vertices(3).Triangle(0, 1, 2).Build(), 0), 1);
    out.Add("object_shadow_mesh", "skinned-52", MeshInput(*Skinned(7, 52).Build(), 0), 5);
    out.Add("object_shadow_mesh", "skinned-51",
            MeshInput(*OptimizedMeshBuilder(3, 51).Vertices(3).Triangle(0, 1, 2).Build(), 0), 2);
    out.Add("object_shadow_mesh", "index-past-vertices",
            MeshInput(*OptimizedMeshBuilder(9, 36).Vertices(3).Triangle(0, 1, 3).Build(), 0), 1);
}

} // namespace Karnwick::Fuzz
