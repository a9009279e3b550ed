// Optimized meshes (a mesh's geometry in the device layout) for tests: vertices of a kind and stride
// (36 for lit coloured vertices, 52 skinned, 64 skinned with tangents), bone references of skinned
// vertices, triangles and draw ranges, or a generated run of vertices of any length.
#pragma once

#include "resources/GraphicObjects.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Karnwick::Testing {

class OptimizedMeshBuilder {
public:
    OptimizedMeshBuilder(std::uint32_t kind, std::uint32_t stride);

    // A vertex at (x, y, z) with a normal along z, unit weights and, for a stride of at least 30 bytes
    // in a skinned kind, the three bone references at bytes 24 to 29; its number.
    std::uint32_t Vertex(float x, float y, float z, std::array<std::int16_t, 3> bones = {0, 0, 0});
    // count vertices on a line, all with the given bone references.
    OptimizedMeshBuilder& Vertices(std::uint32_t count, std::array<std::int16_t, 3> bones = {0, 0, 0});
    OptimizedMeshBuilder& Triangle(std::uint16_t a, std::uint16_t b, std::uint16_t c);
    // A draw range; without any, Build makes one over every index.
    OptimizedMeshBuilder& Range(std::uint32_t firstIndex, std::uint32_t indexCount);
    // The vertex count written into the record instead of the real one.
    OptimizedMeshBuilder& ClaimVertexCount(std::uint32_t count);

    std::shared_ptr<vur::ziz::GaoMesh::OptimizedGeometry> Build() const;

private:
    std::uint32_t kind_;
    std::uint32_t stride_;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint16_t> indices_;
    std::vector<Engine::Resource::MeshElement> ranges_;
    std::int64_t claimedCount_ = -1;
};

} // namespace Karnwick::Testing
