// Per-pixel vertices for meshes that carry no tangents of their own (the older mesh lists): each mesh
// keeps a tangent frame cache, made on first use, and a batch's lit vertices are built from it and staged
// for the per-pixel draw.
#pragma once

#include "render/scene/TangentFrames.h"

#include <cstddef>
#include <cstdint>

namespace Engine::Resource {
struct MeshRecord;
}

namespace Engine::Render::Scene {
struct FrameScratch;
}

namespace Engine::Render {

// The tangent frame cache of a mesh owner (made on first use).
TangentFrameCache& TangentFramesOf(const void* owner);
// Drops every cache (their meshes are going away with a world).
void ClearTangentFrameCaches();
std::size_t TangentFrameCacheCount();

// Empties the scratch's tangent staging, then stages one vertex per index of the batch (first index, index
// count) of the record's own lists: its lit vertex from the positions drawn this frame (vertexCount of
// them). Nothing is staged when the lists give no frames for the batch (a bad or degenerate range).
void StageLitVertices(Scene::FrameScratch& scratch, std::uint32_t firstIndex, std::uint32_t indexCount,
                      const Resource::MeshRecord& record, const float* positions, std::uint32_t vertexCount);

} // namespace Engine::Render
