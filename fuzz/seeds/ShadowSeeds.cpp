// Seeds of the shadow mesh reader (fuzz/targets/shadow_casters.cpp): a square of two triangles plain and
// textured, two adjacent groups, and the refused shapes (a group past the indices, a count not a multiple
// of 3, an index at the vertex count, too few positions).
#include "seeds/SeedWriter.h"
#include "support/ByteWriter.h"
#include "support/ShadowKit.h"

namespace Karnwick::Fuzz {

using namespace Karnwick::Testing;

namespace {

std::vector<std::uint8_t> ShadowMeshInput(const Engine::Resource::MeshRecord& mesh, std::uint32_t vertexCount) {
    ByteWriter w;
    w.U32(vertexCount).U32(static_cast<std::uint32_t>(mesh.positionIndices.size()));
    w.U32(static_cast<std::uint32_t>(mesh.elements.size()));
    for (const Engine::Resource::MeshElement& group : mesh.elements)
        w.U32(group.material).U32(group.firstIndex).U32(group.indexCount);
    for (const std::uint16_t index : mesh.positionIndices)
        w.U16(index);
    for (const float value : mesh.positions)
        w.F32(value);
    return w.Take();
}

} // namespace

void WriteShadowSeeds(SeedWriter& out) {
    // Choice bit 0: textured batches.
    const Engine::Resource::MeshRecord square = ShadowSquare(1);
    out.Add("shadow_casters", "square", ShadowMeshInput(square, 4), 0);
    out.Add("shadow_casters", "square-textured", ShadowMeshInput(square, 4), 1);
    Engine::Resource::MeshRecord halves = ShadowSquare(1);
    halves.elements = {{0, 0, 3}, {1, 3, 3}};
    out.Add("shadow_casters", "two-groups", ShadowMeshInput(halves, 4), 1);
    Engine::Resource::MeshRecord past = ShadowSquare(1);
    past.elements = {{0, 3, 6}};
    out.Add("shadow_casters", "group-past-indices", ShadowMeshInput(past, 4), 0);
    Engine::Resource::MeshRecord four = ShadowSquare(1);
    four.elements = {{0, 0, 4}};
    out.Add("shadow_casters", "count-of-4", ShadowMeshInput(four, 4), 1);
    Engine::Resource::MeshRecord far = ShadowSquare(1);
    far.positionIndices[5] = 4;
    out.Add("shadow_casters", "index-at-vertex-count", ShadowMeshInput(far, 4), 0);
    out.Add("shadow_casters", "too-few-positions", ShadowMeshInput(square, 5), 0);
}

} // namespace Karnwick::Fuzz
