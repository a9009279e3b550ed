// The scene's GPU records as the scene shaders read them: the per-draw push constants, one DrawData per
// drawn batch, the light sets and the shadow receivers' uniform block. Layouts are std430 (std140 for
// Shadows); matrices are stored as the front end gives them, four rows for row vectors.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Engine::Render::Vulkan::Scene {

// Bits of Draw::features.
inline constexpr std::uint32_t FeatureLighting = 1;
inline constexpr std::uint32_t FeatureFog = 2;
inline constexpr std::uint32_t FeatureReceivesShadows = 4;
inline constexpr std::uint32_t FeatureShadowToAlpha = 8;

inline constexpr std::uint32_t NotSkinned = 0xFFFFFFFFu;

// Push constants of one draw (vertex and fragment stages).
struct Draw {
    float objectToClip[4][4] = {};
    float alphaReference = 0.0f;
    std::uint32_t alphaTest = 0; // 0 none, 1 fail at or below the reference, 2 fail at or above
    std::uint32_t drawIndex = 0;
    std::uint32_t colorSource = 0; // 1 prelit, 2 biased prelit, 3 `color`, else the vertex colour
    float uvBasis[4] = {1, 0, 0, 1};
    float uvOffset[2] = {};
    std::uint32_t color = 0;
    std::uint32_t features = 0;
    std::uint32_t technique = 0;
    float materialParameters[3] = {};
};
static_assert(sizeof(Draw) == 128);
static_assert(offsetof(Draw, alphaReference) == 64);
static_assert(offsetof(Draw, drawIndex) == 72);
static_assert(offsetof(Draw, uvBasis) == 80);
static_assert(offsetof(Draw, uvOffset) == 96);
static_assert(offsetof(Draw, color) == 104);
static_assert(offsetof(Draw, features) == 108);
static_assert(offsetof(Draw, technique) == 112);
static_assert(offsetof(Draw, materialParameters) == 116);

struct DrawData {
    float objectToWorld[4][4] = {};
    float normalToWorld[3][4] = {}; // rows of the normal matrix
    float normalToUv[2][4] = {};
    float fogColorDensity[4] = {};
    float fogRange[4] = {}; // start, end, 1 / (end - start) or 0, 0
    float cameraPosition[4] = {};
    std::uint32_t lightSet = 0; // 0: the empty set
    float normalizeTangentBasis = 0.0f;
    std::uint32_t firstProjectionVertex = 0;
    std::uint32_t firstProjectionInput = 0;
    std::uint32_t firstSkinBone = NotSkinned;
    std::uint32_t padding[3] = {};
};
static_assert(sizeof(DrawData) == 224);
static_assert(offsetof(DrawData, normalToWorld) == 64);
static_assert(offsetof(DrawData, normalToUv) == 112);
static_assert(offsetof(DrawData, fogColorDensity) == 144);
static_assert(offsetof(DrawData, fogRange) == 160);
static_assert(offsetof(DrawData, cameraPosition) == 176);
static_assert(offsetof(DrawData, lightSet) == 192);
static_assert(offsetof(DrawData, normalizeTangentBasis) == 196);
static_assert(offsetof(DrawData, firstProjectionVertex) == 200);
static_assert(offsetof(DrawData, firstSkinBone) == 208);

struct Light {
    float positionRange[4] = {};
    float directionRange[4] = {};
    float colorType[4] = {};
    float cone[4] = {};
    float specularColor[4] = {};
};
static_assert(sizeof(Light) == 80);

inline constexpr std::uint32_t LightsPerSet = 4;

struct LightSet {
    float ambientCount[4] = {}; // ambient colour, light count in w
    float lightingEnabled = 0.0f;
    float padding[3] = {};
    Light lights[LightsPerSet];
};
static_assert(sizeof(LightSet) == 352);
static_assert(offsetof(LightSet, lightingEnabled) == 16);
static_assert(offsetof(LightSet, lights) == 32);

struct ShadowProjection {
    float worldToTexture[4][4] = {};
    float fade[4] = {}; // fade start, 1 / (fade end - fade start) or 0, opacity, 0
};
static_assert(sizeof(ShadowProjection) == 80);

struct Shadows {
    ShadowProjection projections[2];
    float settings[4] = {}; // x: projections in use
};
static_assert(sizeof(Shadows) == 176);
static_assert(offsetof(Shadows, settings) == 160);

} // namespace Engine::Render::Vulkan::Scene
