/*
 * Turns an inspector entry into coloured debug vertices: pairs for the box edges and triples for
 * the mesh triangles. AddEntryOutline chooses the colours and adds the edges, and AddMeshTriangles
 * moves the current mesh's vertices into the world with the object's matrix. Both only append to
 * the geometry record, so several entries can share one.
 */
#include "debug/inspector/Outlines.h"

#include "debug/Inspector.h"
#include "debug/inspector/ObjectBounds.h"
#include "debug/inspector/ObjectGeometry.h"
#include "render/ObjectVisual.h"
#include "world/objects/GameObject.h"

#include <algorithm>

namespace Engine::Debug {
namespace {

DebugVertex VertexAt(const Math::Vec3& p, std::uint32_t colour) {
    DebugVertex vertex;
    vertex.position[0] = p.x;
    vertex.position[1] = p.y;
    vertex.position[2] = p.z;
    vertex.colour = colour;
    return vertex;
}

void AddMeshTriangles(DebugGeometry& geometry, const vur::ziz::GameObject& object, std::uint32_t colour) {
    const Resource::MeshRecord* mesh = CurrentMesh(object);
    // The stored positions are transformed by the object's matrix alone, with no bone applied, so
    // meshes with a skin are left out.
    if (!mesh || mesh->bones || !object.visual || !object.visual->materialTree)
        return;
    MeshBuffers buffers;
    if (!MeshBuffersOf(*mesh, buffers))
        return;
    const Math::Transform::Value& matrix = object.worldTransform.matrix;
    const Math::Transform::Flags& flags = object.worldTransform.flags;
    for (const Resource::MeshElement& element : buffers.elements) {
        if (!UsableElementMaterial(object.visual->materialTree, element))
            continue;
        const std::span<const std::uint16_t> indices = buffers.IndicesOf(element);
        // Drops an incomplete last triangle: 10 indices give 9. A leftover index would shift the
        // grouping of all triangles appended after it.
        const std::size_t used = indices.size() - indices.size() % 3;
        const bool inRange =
            std::all_of(indices.begin(), indices.begin() + static_cast<std::ptrdiff_t>(used),
                        [&buffers](std::uint16_t index) { return index < buffers.vertexCount; });
        // Checked before anything is pushed, so a bad element leaves no partial triangle behind.
        if (!inRange)
            continue;
        for (std::size_t i = 0; i < used; ++i) {
            const float* p = buffers.Vertex(indices[i]);
            Math::Vec3 world;
            Math::Transform::TransformPoint(world, matrix, flags, {p[0], p[1], p[2]});
            geometry.triangles.push_back(VertexAt(world, colour));
        }
    }
}

} // namespace

void AddEntryOutline(DebugGeometry& geometry, const InspectorEntry& entry, bool selected) {
    const std::uint32_t opaque = selected ? SelectedOutline : HoveredOutline;
    if (entry.kind == InspectGeometry && entry.object) {
        const std::uint32_t alpha = selected ? SelectedTriangleAlpha : HoveredTriangleAlpha;
        // Replaces the opaque colour's top byte: 60 is 0x3C, so the selected 0xFFFFB930 becomes
        // 0x3CFFB930; the hovered 0xFF40A0FF with 72 becomes 0x4840A0FF.
        AddMeshTriangles(geometry, *entry.object, (alpha << 24) | (opaque & 0x00FFFFFFu));
    }
    // Two vertices per edge, so each box adds 24. The corners come from the entry itself, so an
    // entry without an object still gets its box.
    for (const auto& [a, b] : BoxEdges) {
        geometry.lines.push_back(VertexAt(entry.corners[a], opaque));
        geometry.lines.push_back(VertexAt(entry.corners[b], opaque));
    }
}

} // namespace Engine::Debug
