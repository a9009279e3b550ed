// What the inspector reads of an object's visual: the geometry it shows now, a mesh's triangle buffers
// (its replacement buffers or its own), whether a mesh has triangles, the usable materials of its
// elements, and the geometry test of the Geometry category.
#pragma once

#include "resources/GraphicObjects.h"

#include <cstdint>
#include <span>

namespace vur::ziz {
struct GameObject;
}
namespace Engine::Render {
struct Material;
}

namespace Engine::Debug {

// The geometry the object shows now: only with the Visual flag (0x4000) and a visual; the visual's graphic
// tree, or for a level-of-detail group (kind 8, at most 6 levels) the first level whose threshold lies
// below the object's detail value, else the last level. Null when there is none.
const Resource::GraphicObject* CurrentGeometry(const vur::ziz::GameObject& object);
// The current geometry when it is a mesh (kind 1); null otherwise.
const Resource::MeshRecord* CurrentMesh(const vur::ziz::GameObject& object);

// A mesh's triangle buffers: vertex positions (three floats each), 16-bit indices and the elements that
// cut them up by material.
struct MeshBuffers {
    std::span<const float> positions;
    std::uint32_t vertexCount = 0;
    std::span<const std::uint16_t> indices;
    std::span<const Resource::MeshElement> elements;

    // The element's indices, or none when the element reaches past the index buffer.
    std::span<const std::uint16_t> IndicesOf(const Resource::MeshElement& element) const;
    // The vertex's position (its index below vertexCount).
    const float* Vertex(std::uint16_t index) const { return positions.data() + 3 * std::size_t{index}; }
};
// The replacement buffers when they hold at least 3 vertex positions, at least 3 indices and an element;
// otherwise the mesh's own under the same minimums; false when neither does.
bool MeshBuffersOf(const Resource::MeshRecord& mesh, MeshBuffers& out);
// The elements the triangle test reads: the replacement buffers' when the mesh carries them and they
// are not empty, otherwise the mesh's own.
std::span<const Resource::MeshElement> TriangleTestElements(const Resource::MeshRecord& mesh);
// The owner of those elements (the replacement buffers or the mesh) has a non-zero state field (its
// vertex count) and one of the elements has 3 or more indices.
bool HasTriangles(const Resource::MeshRecord& mesh);
// A skin whose bone list is not empty.
bool HasBones(const Resource::MeshRecord& mesh);

// A layer is visible (its first flag word lacks 0x10000, its second lacks 0x800) and names by a key of 1
// to 0xFFFFFFFE a texture found with a non-zero size, or of type 4 with its data, or else resolved with a
// non-zero size.
bool UsableMaterial(const Render::Material& material);
// The element's material in the material set (the set itself when it is a single material; a list's entry
// at the element's material index, clamped to the last, when that entry is a single material) when it is
// usable; null otherwise.
const Render::Material* UsableElementMaterial(const Resource::GraphicObject* materials,
                                              const Resource::MeshElement& element);

// The current geometry is a mesh with triangles, the visual has a material set and an element of 3 or
// more indices of the triangle test's list has a usable material.
bool PassesGeometryTest(const vur::ziz::GameObject& object);
// A mesh with triangles, or a level-of-detail group holding one (groups nested in groups searched to a
// depth of 8).
bool ShowsTriangles(const Resource::GraphicObject* geometry);

} // namespace Engine::Debug
