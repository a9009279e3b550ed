// The shadow parts of the Vulkan scene frame (render/SceneFrame.h): the third game's shadow maps and the
// first game's projected object shadows, as records the backend reads at fixed offsets. Matrices are
// rows for row vectors.
#pragma once

#include "resources/textures/MipLayout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Engine::Render::Shadows {

struct ShadowVertex {
    float position[3] = {};
    float uv[2] = {};
};
static_assert(sizeof(ShadowVertex) == 20);
static_assert(offsetof(ShadowVertex, uv) == 12);

// The texture binding (empty: no image, one level) and its alpha test.
struct ShadowMaterial {
    Resource::Textures::MipLayout texture;
    float alphaReference = 0.0f; // alpha byte / 255
    std::uint8_t alphaTest = 0;  // the kind-2 alpha test
    std::uint8_t switchA = 0;
    std::uint8_t switchB = 0;
    std::uint8_t reserved = 0;
};
static_assert(sizeof(Resource::Textures::MipLayout) == 48);
static_assert(sizeof(ShadowMaterial) == 56);
static_assert(offsetof(ShadowMaterial, alphaReference) == 48);

// Geometry -1: the part's own triangles; otherwise a position in the frame's geometries.
struct ShadowMapDraw {
    float objectToClip[4][4] = {};
    float objectToShadow[4][4] = {};
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
    std::uint32_t material = 0;
    std::uint8_t flags[3] = {}; // draw-flag bits 24, 11 and 13
    std::uint8_t reserved = 0;
    std::int32_t geometry = -1;
    std::uint32_t firstSkinBone = 0xFFFFFFFFu;
    float camera[4] = {};
    float projector[4] = {};
};
static_assert(sizeof(ShadowMapDraw) == 184);
static_assert(offsetof(ShadowMapDraw, objectToShadow) == 64);
static_assert(offsetof(ShadowMapDraw, firstIndex) == 128);
static_assert(offsetof(ShadowMapDraw, flags) == 140);
static_assert(offsetof(ShadowMapDraw, geometry) == 144);
static_assert(offsetof(ShadowMapDraw, camera) == 152);
static_assert(offsetof(ShadowMapDraw, projector) == 168);

struct ShadowMap {
    std::vector<ShadowMapDraw> casters;
    std::vector<ShadowMapDraw> receivers;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
};

struct ShadowMapPart {
    std::uint32_t size = 0; // 512 or 1024; 0 off
    std::vector<ShadowVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<ShadowMaterial> materials;
    std::vector<ShadowMap> maps;
};

struct ProjectedPiece {
    float objectToClip[4][4] = {};
    float objectToShadow[4][4] = {};
    std::int32_t geometry = -1; // -1: the part's indices over its positions
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
    std::uint32_t firstSkinBone = 0xFFFFFFFFu;
    std::uint8_t flags[3] = {}; // draw-flag bits 24, 11 and 13
    std::uint8_t reserved = 0;
    float color[3] = {}; // zero in receiver draws
};
static_assert(sizeof(ProjectedPiece) == 160);
static_assert(offsetof(ProjectedPiece, geometry) == 128);
static_assert(offsetof(ProjectedPiece, flags) == 144);
static_assert(offsetof(ProjectedPiece, color) == 148);

struct ProjectedCasterDraw {
    std::uint64_t projectorId = 0;
    std::uint8_t redraw = 0;
    std::uint8_t reserved[3] = {};
    ProjectedPiece piece;
    std::uint8_t padding[4] = {};
};
static_assert(sizeof(ProjectedCasterDraw) == 176);
static_assert(offsetof(ProjectedCasterDraw, piece) == 12);

struct ProjectedReceiverSet {
    std::uint64_t projectorId = 0;
    std::vector<ProjectedPiece> pieces;
};

struct ObjectShadowPart {
    std::uint32_t size = 0; // 128 or 256; 0 off
    std::vector<std::array<float, 3>> positions;
    std::vector<std::uint32_t> indices;
    std::vector<std::uint64_t> projectorIds;             // the live projectors, in projector order
    std::vector<ProjectedCasterDraw> casterDraws;        // casters without a visual key
    std::vector<ProjectedCasterDraw> orderedCasterDraws; // casters with a visual key
    std::vector<ProjectedReceiverSet> receiverSets;
};

} // namespace Engine::Render::Shadows
