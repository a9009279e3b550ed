// Generated node geometry for tests: vertices with positions, texture coordinates and colours, then
// triangles, optionally with a UV index per corner.
//
//   NodeGeometryBuilder mesh;
//   mesh.Vertex(0, 0, 0).Vertex(1, 0, 0).Vertex(0, 1, 0).Triangle(0, 1, 2, {2, 7, 1});
#pragma once

#include "render/scene/FrameGeometry.h"

#include <array>
#include <cstdint>
#include <optional>

namespace Karnwick::Testing {

class NodeGeometryBuilder {
public:
    // A vertex with texture coordinate (x, y) and the colour; UV table entry i is (i, 10 i).
    NodeGeometryBuilder& Vertex(float x, float y, float z, std::uint32_t colour = 0xFF102030) {
        geometry_.positions.insert(geometry_.positions.end(), {x, y, z});
        geometry_.colours.push_back(colour);
        const float i = static_cast<float>(geometry_.uvs.size() / 2);
        geometry_.uvs.insert(geometry_.uvs.end(), {i, 10 * i});
        return *this;
    }
    // Extra UV table entries (i, 10 i) up to count.
    NodeGeometryBuilder& UvTable(std::size_t count) {
        while (geometry_.uvs.size() / 2 < count) {
            const float i = static_cast<float>(geometry_.uvs.size() / 2);
            geometry_.uvs.insert(geometry_.uvs.end(), {i, 10 * i});
        }
        return *this;
    }
    NodeGeometryBuilder& Triangle(std::uint16_t a, std::uint16_t b, std::uint16_t c,
                                  std::optional<std::array<std::uint16_t, 3>> uvIndices = std::nullopt) {
        geometry_.indices.insert(geometry_.indices.end(), {a, b, c});
        if (uvIndices)
            geometry_.uvIndices.insert(geometry_.uvIndices.end(), uvIndices->begin(), uvIndices->end());
        return *this;
    }
    NodeGeometryBuilder& RendererOrder() {
        geometry_.flag = 1;
        return *this;
    }
    const Engine::Render::NodeGeometry& Get() const { return geometry_; }
    operator const Engine::Render::NodeGeometry&() const { return geometry_; }

private:
    Engine::Render::NodeGeometry geometry_;
};

} // namespace Karnwick::Testing
