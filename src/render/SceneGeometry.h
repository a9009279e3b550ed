// The GPU-ready form of one mesh as the Vulkan backend draws it: 64-byte scene vertices (also the vertex
// of the scene frame's own list, render/SceneFrame.h), 32-bit indices and, for meshes drawn with
// tangent-space lighting, a 44-byte tangent stream beside a 20-byte skin stream. Built from a mesh's
// optimized geometry (resources/GraphicObjects.h) by the geometry cache (render/SceneGeometryCache.h);
// immutable once built and shared by the frames that draw it.
#pragma once

#include "resources/GraphicObjects.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Engine::Render {

// Bone indices (-1 for an empty slot; the fourth is always -1) and the weights of the first three.
struct SkinInfluences {
    std::int16_t bones[4] = {-1, -1, -1, -1};
    float weights[3] = {};
};
static_assert(sizeof(SkinInfluences) == 20);
static_assert(offsetof(SkinInfluences, weights) == 8);

// Packed colours have red in bits 0-7 and alpha in the top byte.
inline constexpr std::uint32_t NeutralSceneColour = 0xFF808080u;

struct SceneVertex {
    float position[3] = {};
    float uv[2] = {};
    std::uint32_t colour = 0; // prelit colour
    float normal[3] = {};
    std::uint32_t secondColour = NeutralSceneColour;
    // The frame's own vertices carry the prelit colour XOR 0x808080 here.
    std::uint32_t thirdColour = NeutralSceneColour;
    SkinInfluences skin;
};
static_assert(sizeof(SceneVertex) == 64);
static_assert(offsetof(SceneVertex, uv) == 12);
static_assert(offsetof(SceneVertex, colour) == 20);
static_assert(offsetof(SceneVertex, normal) == 24);
static_assert(offsetof(SceneVertex, secondColour) == 36);
static_assert(offsetof(SceneVertex, thirdColour) == 40);
static_assert(offsetof(SceneVertex, skin) == 44);

struct TangentVertex {
    float position[3] = {};
    float normal[3] = {};
    float uv[2] = {};
    float tangent[3] = {};
};
static_assert(sizeof(TangentVertex) == 44);
static_assert(offsetof(TangentVertex, normal) == 12);
static_assert(offsetof(TangentVertex, uv) == 24);
static_assert(offsetof(TangentVertex, tangent) == 32);

struct SceneGeometry {
    std::vector<SceneVertex> vertices; // one per mesh vertex
    std::vector<std::uint32_t> indices;
    std::vector<TangentVertex> tangentVertices; // empty or one per mesh vertex
    std::vector<SkinInfluences> tangentSkin;    // parallel to tangentVertices
};

using MeshGeometry = vur::ziz::GaoMesh::OptimizedGeometry;

// The skin slots of vertex i: a stored index s (palette rows, three per bone) fills slot k with bone
// s / 3 and weight 3i + k only when s >= 0, s is a multiple of 3, s / 3 is below the bone count and the
// weight is not 0 (NaN counts as not 0). Needs complete index quadruples and weights.
SkinInfluences ReadSkinInfluences(const MeshGeometry& mesh, std::uint32_t vertex, std::uint64_t boneCount);

} // namespace Engine::Render
