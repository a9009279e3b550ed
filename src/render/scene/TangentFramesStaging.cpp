/*
 * Stages per-pixel lit vertices for a batch of a mesh record, using a tangent frame cache kept
 * under the record's address. StageLitVertices looks up or makes that cache, lets it build the
 * vertices into a reused list, and copies them to the frame scratch with their source indices.
 */
#include "render/scene/TangentFramesStaging.h"

#include "render/scene/FrameScratch.h"
#include "resources/GraphicObjects.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace Engine::Render {
namespace {

std::unordered_map<const void*, std::unique_ptr<TangentFrameCache>> tangentFrameCaches;

// Reused from batch to batch: the staged list is the only thing kept.
std::vector<LitVertex>& LitVertexScratch() {
    static std::vector<LitVertex> vertices;
    return vertices;
}

} // namespace

// The cache sits behind a pointer, so the returned reference survives later insertions and ends
// with ClearTangentFrameCaches.
TangentFrameCache& TangentFramesOf(const void* owner) {
    std::unique_ptr<TangentFrameCache>& slot = tangentFrameCaches[owner];
    if (!slot)
        slot = std::make_unique<TangentFrameCache>();
    return *slot;
}

void ClearTangentFrameCaches() {
    tangentFrameCaches.clear();
}

std::size_t TangentFrameCacheCount() {
    return tangentFrameCaches.size();
}

void StageLitVertices(Scene::FrameScratch& scratch, std::uint32_t firstIndex, std::uint32_t indexCount,
                      const Resource::MeshRecord& record, const float* positions, std::uint32_t vertexCount) {
    scratch.tangentStaging.clear();
    // Lists without their own texture-coordinate indices index the coordinates by position.
    const TangentMesh mesh{record.positions, record.normals, record.textureCoordinates,
                           record.positionIndices,
                           record.textureIndices.empty() ? record.positionIndices : record.textureIndices};
    std::vector<LitVertex>& lit = LitVertexScratch();
    // Drops an incomplete last triangle, since the cache refuses counts that are not multiples of
    // three: 8 indices become 6.
    const std::uint32_t count = indexCount / 3 * 3;
    if (!TangentFramesOf(&record).BuildLitVertices(
            mesh, firstIndex, count, false, positions, vertexCount, record.textureCoordinates.data(),
            static_cast<std::uint32_t>(record.textureCoordinates.size() / 2), lit))
        return;
    for (std::uint32_t i = 0; i < lit.size(); ++i) {
        Scene::StagedTangent& staged = scratch.tangentStaging.emplace_back();
        // The mesh's original position index, untouched by splitting, so per-vertex data of the
        // record can still be found from it.
        staged.source = record.positionIndices[firstIndex + i];
        std::copy_n(lit[i].position, 3, staged.vertex.position);
        std::copy_n(lit[i].normal, 3, staged.vertex.normal);
        std::copy_n(lit[i].uv, 2, staged.vertex.uv);
        // The staged vertex has no binormal field of its own in use here; its tangent field
        // carries the binormal.
        std::copy_n(lit[i].binormal, 3, staged.vertex.tangent);
    }
}

} // namespace Engine::Render
