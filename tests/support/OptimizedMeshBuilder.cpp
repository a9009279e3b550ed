/*
 * Assembles mesh geometry in memory, packing vertices into one byte buffer at a fixed stride and
 * collecting indices and draw ranges beside it. Build copies these into a new geometry object and
 * derives the converted vertex streams from the same bytes, so the builder can be extended and
 * built again. Indices and ranges are not checked against the vertices, which lets a test describe
 * a mesh that does not fit together.
 */
#include "support/OptimizedMeshBuilder.h"

#include <algorithm>
#include <cstring>

namespace Karnwick::Testing {

OptimizedMeshBuilder::OptimizedMeshBuilder(std::uint32_t kind, std::uint32_t stride)
    : kind_(kind), stride_(stride) {}

// Appends one zeroed stride and fills in the fields that fit, so bytes not written below stay 0.
std::uint32_t OptimizedMeshBuilder::Vertex(float x, float y, float z, std::array<std::int16_t, 3> bones) {
    const std::size_t at = bytes_.size();
    bytes_.resize(at + stride_, 0);
    std::uint8_t* vertex = bytes_.data() + at;
    const float position[3] = {x, y, z};
    std::memcpy(vertex, position, std::min<std::size_t>(sizeof position, stride_));
    if (stride_ >= 24) {
        const float normal[3] = {0, 0, 1};
        std::memcpy(vertex + 12, normal, sizeof normal);
    }
    const bool skinned = kind_ == 3 || kind_ == 7;
    // Three 16-bit references take 6 bytes from offset 24, hence the minimum of 30; likewise three
    // float weights from offset 32 need 44.
    if (skinned && stride_ >= 30)
        std::memcpy(vertex + 24, bones.data(), sizeof bones);
    if (skinned && stride_ >= 44) {
        const float weights[3] = {1, 0, 0};
        std::memcpy(vertex + 32, weights, sizeof weights);
    }
    // With a stride of 52, the third vertex starts at byte 104 and gets number 2.
    return static_cast<std::uint32_t>(at / stride_);
}

OptimizedMeshBuilder& OptimizedMeshBuilder::Vertices(std::uint32_t count, std::array<std::int16_t, 3> bones) {
    bytes_.reserve(bytes_.size() + std::size_t{count} * stride_);
    for (std::uint32_t i = 0; i < count; ++i)
        Vertex(static_cast<float>(i), 0.0f, 0.0f, bones);
    return *this;
}

OptimizedMeshBuilder& OptimizedMeshBuilder::Triangle(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
    indices_.insert(indices_.end(), {a, b, c});
    return *this;
}

OptimizedMeshBuilder& OptimizedMeshBuilder::Range(std::uint32_t firstIndex, std::uint32_t indexCount) {
    ranges_.push_back({0, firstIndex, indexCount});
    return *this;
}

OptimizedMeshBuilder& OptimizedMeshBuilder::ClaimVertexCount(std::uint32_t count) {
    claimedCount_ = count;
    return *this;
}

std::shared_ptr<vur::ziz::GaoMesh::OptimizedGeometry> OptimizedMeshBuilder::Build() const {
    auto mesh = std::make_shared<vur::ziz::GaoMesh::OptimizedGeometry>();
    mesh->vertexFormat = kind_;
    mesh->stride = stride_;
    const auto count = static_cast<std::uint32_t>(stride_ ? bytes_.size() / stride_ : 0);
    // A negative value means that no count was claimed, so a claim of 0 is honoured too. The
    // streams below are still converted with the real count.
    mesh->vertexCount = claimedCount_ >= 0 ? static_cast<std::uint32_t>(claimedCount_) : count;
    mesh->vertexBytes = bytes_;
    mesh->streams = Engine::Render::ConvertVertexStream(kind_, count, stride_, bytes_);
    mesh->indices = indices_;
    mesh->subMeshes = ranges_;
    if (ranges_.empty())
        mesh->subMeshes.push_back({0, 0, static_cast<std::uint32_t>(indices_.size())});
    return mesh;
}

} // namespace Karnwick::Testing
