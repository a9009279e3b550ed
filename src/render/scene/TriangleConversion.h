// What the object visual submission converts into the scene frame's own lists: triangles of skinned,
// deformed or legacy geometry (with shared vertices merged), per-pixel (tangent) vertices, projection
// inputs, skin rows, geometry and light-set positions, layer overrides and wave deformation. Main
// thread, inside one scene build.
#pragma once

#include "render/SceneFrame.h"
#include "render/scene/FrameScratch.h"
#include "render/scene/MaterialPasses.h"
#include "render/scene/WorldLights.h"
#include "world/components/modelinstances/ModelInstances.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Engine::Animation::Skinning {
struct Geometry;
}

namespace Engine::Render {

// One draw range of an index list.
struct TriangleBatch {
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
};

// Where the converted vertices come from.
struct TriangleSources {
    std::span<const std::uint16_t> indices;
    std::uint32_t vertexCount = 0;
    const float* positions = nullptr; // 3 x vertexCount
    std::span<const float> normals;   // used when it holds 3 x vertexCount
    std::span<const float> textureCoordinates;
    // Without a mesh: the texture coordinate index of each index-list entry (0 past its end).
    std::span<const std::uint16_t> textureIndices;
    // One prelit colour per vertex, or empty.
    std::span<const std::uint32_t> prelitColours;
    // Without a mesh: the visual's own colour lists, each its count and then one colour per vertex
    // (red in bits 16-23); either may be empty.
    std::span<const std::uint32_t> colourList;
    std::span<const std::uint32_t> secondColourList;
    // A skin drawn on the GPU: the mesh whose influences the vertices carry, and the bone count.
    const MeshGeometry* skinMesh = nullptr;
    std::uint64_t boneCount = 0;
    // The mesh normals the projection inputs carry (used when complete).
    std::span<const float> meshNormals;
    bool mesh = false; // a mesh is drawn: the dense remap table
};

struct ConversionOptions {
    std::uint32_t batchColour = 0xFF000000u;
    bool projectionInputs = false;
    // The z column of objectToView with its translation: view depth = dot(p, xyz) + w.
    float viewDepth[4] = {};
};

// Converts the batch's triangles into the frame's vertices and indices and sets the item's firstIndex,
// indexCount, firstProjectionVertex and firstProjectionInput. Triangles with an index at or above the
// vertex count are skipped; a batch past the index list converts nothing.
void ConvertBatchTriangles(SceneFrame& frame, Scene::FrameScratch& scratch, const TriangleBatch& batch,
                           const TriangleSources& sources, const ConversionOptions& options, DrawItem& item);

// The first bone of the skin in the frame's skinRows; the rows are appended on the first call (slot -1).
std::uint32_t AppendSkinRows(std::int32_t& slot, SceneFrame& frame, const Animation::Skinning::Geometry& skin);

// Positions of light sets in the frame's lightSets, one per slot (0 to 2) for one submission.
struct LightSetCache {
    std::int32_t slots[3] = {-1, -1, -1};
    static std::uint32_t Index(LightSetCache& cache, SceneFrame& frame, const LightSetRecord& record, int slot,
                               bool lighting);
};

// A mesh of kind 3 or 7 whose bone-index quadruples number 4 per vertex and whose weights 3 per vertex.
bool HasCompleteSkin(const MeshGeometry& mesh);
// Every index below limit.
bool IndicesBelow(const std::uint16_t* indices, std::size_t count, std::uint32_t limit);
// Any layer with extra bit 0x10000.
bool HasLayerExtraBit(const std::vector<MaterialLayer>& layers);
// Any record of pass kind 8 or 9.
bool HasProjectorPass(std::span<const MaterialRecord> records);
// Copies a model-instance identity (the weak count moves with the copy).
void CopyInstanceIdentity(World::ModelInstances::Identity& target, const World::ModelInstances::Identity& source);

// The object's layer overrides (kind-37 modifiers) and the lit colours its light payloads write.
LayerOverrides CollectLayerOverrides(vur::ziz::GameObject& object, const vur::ziz::WorldContainer* world,
                                     std::span<const WorldLight> frameLights);

// Waves the positions by the object's kind-1 modifiers into the scratch's deformed positions; true when
// any deformer applied. Nothing for a frame of width 0 or an empty position list.
bool ApplyWaveDeformation(vur::ziz::GameObject& object, const float* positions, std::uint32_t vertexCount,
                          Scene::FrameScratch& scratch, std::uint32_t frameWidth);

// The per-pixel path: stage the batch's vertices (stopping at the first index past the vertices).
void StageTangentVertices(Scene::FrameScratch& scratch, const TriangleBatch& batch,
                          std::span<const std::uint16_t> indices, std::uint32_t vertexCount,
                          const float* positions, std::span<const float> normals,
                          std::span<const float> textureCoordinates, std::span<const float> tangents,
                          const MeshGeometry* skinMesh, std::uint64_t boneCount);
// Appends the staged vertices to the frame's tangent lists for the item (projection inputs when fog
// applies).
void CopyStagedTangents(SceneFrame& frame, const Scene::FrameScratch& scratch, DrawItem& item, bool fog,
                        std::span<const float> meshNormals, const float (&viewDepth)[4]);

} // namespace Engine::Render
