// The Vulkan scene frame: the complete description of one frame's 3D scene, filled by the renderer front
// end and read by the Vulkan backend's passes, so the backend never touches game objects. The backend
// owns one for the whole run and resets its lists every frame, keeping their storage; apart from the
// shared scene geometry and the texture bindings in material records it holds plain values, indices
// into its own lists, and lists.
//
// Colours are packed 8:8:8:8 with red in bits 0-7 and alpha in the top byte (fog included) unless a
// field says otherwise. Matrices are 4x4 floats by rows for row vectors (p' = p x M, translation in the
// fourth row): nothing is transposed on the way to the GPU. A u32 position of none is 0xFFFFFFFF.
#pragma once

#include "fx/screen/FrameState.h"
#include "fx/screen/HeatShimmer.h"
#include "render/FogRecord.h"
#include "render/SceneFrameShadows.h"
#include "render/SceneGeometry.h"
#include "resources/textures/MipLayout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Engine::Render {

inline constexpr std::uint32_t NoScenePosition = 0xFFFFFFFFu;

// A texture binding: the texture's mip layout record; the empty binding has no image and one level.
using TextureBinding = Resource::Textures::MipLayout;

// Geometry of a draw item: the frame's own triangles, its quads, or (0 and up) a position in geometries.
inline constexpr std::int32_t FrameTriangles = -1;
inline constexpr std::int32_t FrameQuads = -2;

// One draw of one visual's triangle batch.
struct DrawItem {
    float objectToClip[4][4] = {};
    float objectToWorld[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    std::uint32_t lightSet = NoScenePosition;
    std::uint32_t pixelLightSet = NoScenePosition;
    float cameraPosition[3] = {};
    std::uint32_t normalizeTangentBasis = 0;
    FogRecord fog;
    std::uint32_t firstProjectionVertex = 0;
    std::uint32_t firstProjectionInput = 0;
    std::uint32_t tangentFirstProjectionVertex = 0;
    std::uint32_t tangentFirstProjectionInput = 0;
    float normalToUv[2][4] = {{-0.5f, 0, 0, 0.5f}, {0, -0.5f, 0, 0.5f}};
    std::int32_t geometry = FrameTriangles; // quads count expanded vertices, multiples of 6
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
    std::int32_t tangentGeometry = FrameTriangles;
    std::uint32_t tangentFirstIndex = 0;
    std::uint32_t tangentIndexCount = 0; // 0: no per-pixel-lit draw
    std::uint32_t firstMaterial = 0;
    std::uint32_t materialCount = 0;
    std::uint32_t firstSkinBone = NoScenePosition;
    std::uint32_t cullMode = 1; // 0 none, 1 and 2 the two facings
    std::uint32_t sortLayer = 4;
    float depth = 0.0f;
    std::int32_t sequence = -1;
    std::uint16_t sortDepthKey = 0;
};

// The highest values the backend accepts in a material record.
inline constexpr std::uint32_t MaxPassKind = 12;
inline constexpr std::uint32_t MaxBlendIndex = 16;
inline constexpr std::uint32_t MaxPassClass = 3;
inline constexpr std::uint32_t MaxColourMode = 3;
// Pass kinds with a meaning of their own.
inline constexpr std::uint32_t CloakPass = 6;
inline constexpr std::uint32_t LightmapPass = 7;

// One material pass of an item (256 bytes).
struct MaterialRecord {
    TextureBinding texture;
    TextureBinding secondTexture;
    TextureBinding projectorTexture;
    std::uint32_t passKind = 0;
    std::uint32_t alphaTestKind = 0; // 0 none, 1 pass above the reference, 2 below
    std::uint32_t blendIndex = 0;
    std::uint32_t passClass = 1; // 0 RGB, 1 RGBA, 2 alpha only, 3 depth only
    std::uint32_t colourMode = 0;
    std::uint32_t constantColour = NeutralSceneColour;
    std::uint32_t secondColour = NeutralSceneColour;
    std::uint32_t combineFlag = 0; // combine the second texture
    std::uint8_t depthWrite = 1;
    std::uint8_t depthTest = 1; // bit 24 of the visual's flag word
    std::uint8_t litFlag = 1;
    std::uint8_t nativeBlend = 1;
    std::uint8_t cutout = 0; // layer flag 0x8
    std::uint8_t playerShadowReceiver = 0; // also set on a projector's closing pass
    std::uint8_t shadowToAlpha = 0;
    std::uint8_t reserved0 = 0;
    std::uint32_t firstLight = 0; // of a projector pass
    std::uint32_t lightCount = 0;
    std::uint32_t specularLevel = 5;
    std::uint32_t specularColour = 0xFFFFFFFFu; // of a projector pass
    float depthBias = 0.0f;                     // -0.000002 for decals
    float alpha = 0.0f;
    float colourScale = 1.0f;
    float alphaOverride = -1.0f; // -1 none; the cloak alpha of a cloak pass
    float shellOffset = 0.0f;
    // Texture coordinates (u, v) map to (u m0 + v m2 + m4, u m1 + v m3 + m5).
    float uvMatrix[6] = {1, 0, 0, 1, 0, 0};
    std::uint8_t renderSwitch1 = 0; // layer flag 0x1
    std::uint8_t renderSwitch2 = 0; // layer flag 0x2
    std::uint8_t switch3 = 0;       // linear filtering with mipmaps whatever the next two say
    std::uint8_t linearFilter = 1;
    std::uint8_t mipFlag = 1;
    std::uint8_t uvAnimated = 0;
    std::uint8_t reserved1[6] = {};
};
static_assert(sizeof(MaterialRecord) == 256);
static_assert(offsetof(MaterialRecord, secondTexture) == 48);
static_assert(offsetof(MaterialRecord, passKind) == 144);
static_assert(offsetof(MaterialRecord, depthWrite) == 176);
static_assert(offsetof(MaterialRecord, firstLight) == 184);
static_assert(offsetof(MaterialRecord, specularLevel) == 192);
static_assert(offsetof(MaterialRecord, depthBias) == 200);
static_assert(offsetof(MaterialRecord, uvMatrix) == 220);
static_assert(offsetof(MaterialRecord, renderSwitch1) == 244);

// Light types.
inline constexpr std::uint32_t DirectionalLight = 1;
inline constexpr std::uint32_t PointLight = 3;
inline constexpr std::uint32_t SpotLight = 4;

struct SceneLight {
    float position[3] = {};
    float direction[3] = {};
    float colour[3] = {};
    float specularColour[3] = {};
    std::uint32_t type = 0;
    float innerRange = 0.0f;
    float outerRange = 0.0f;
    float innerConeCosine = 0.0f;
    float outerConeCosine = 0.0f;
};
static_assert(sizeof(SceneLight) == 68);
static_assert(offsetof(SceneLight, type) == 48);

inline constexpr std::uint32_t MaxSetLights = 4;

struct LightSetRecord {
    float ambient[3] = {};
    SceneLight lights[MaxSetLights];
    std::uint32_t lightCount = 0; // the backend uses at most 4
    std::uint8_t lightingEnabled = 0;
    std::uint8_t reserved[3] = {};
};
static_assert(sizeof(LightSetRecord) == 292);
static_assert(offsetof(LightSetRecord, lights) == 12);
static_assert(offsetof(LightSetRecord, lightCount) == 284);
static_assert(offsetof(LightSetRecord, lightingEnabled) == 288);

// A halo sprite with its occlusion test; the owner token and modifier identity key its visibility from
// frame to frame.
struct HaloRecord {
    std::uint32_t occlusionItem = 0; // positions in haloItems
    std::uint32_t spriteItem = 0;
    std::uint32_t ownerToken = 0;
    std::uint32_t reserved0 = 0;
    std::uint64_t modifierIdentity = 0;
    std::uint8_t occlusionMode = 0; // 1: test drawn, sprite colour scaled by the kept visibility
    std::uint8_t reserved1[7] = {};
};
static_assert(sizeof(HaloRecord) == 32);
static_assert(offsetof(HaloRecord, modifierIdentity) == 16);
static_assert(offsetof(HaloRecord, occlusionMode) == 24);

// A camera-facing quad; the backend expands it into 6 vertices. color keeps the games' byte order.
struct BillboardQuad {
    float center[3] = {};
    std::uint32_t color = 0;
    float right[3] = {};
    std::uint32_t firstUvIndices = 0;
    float up[3] = {};
    std::uint32_t lastUvIndices = 0;
    float uvs[4][2] = {};
};
static_assert(sizeof(BillboardQuad) == 80);
static_assert(offsetof(BillboardQuad, color) == 12);
static_assert(offsetof(BillboardQuad, right) == 16);
static_assert(offsetof(BillboardQuad, firstUvIndices) == 28);
static_assert(offsetof(BillboardQuad, up) == 32);
static_assert(offsetof(BillboardQuad, lastUvIndices) == 44);
static_assert(offsetof(BillboardQuad, uvs) == 48);

struct ShadowCasterDraw {
    float objectToWorld[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
    std::uint32_t firstMaterial = 0;
    std::uint32_t materialCount = 0;
    std::uint32_t cullMode = 1;
    std::uint32_t firstSkinBone = NoScenePosition;
    std::int32_t geometry = FrameTriangles;
};

struct PlayerShadowProjection {
    float view[4][4] = {};
    float projection[4][4] = {};
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    float fade = 0.0f;
};

inline constexpr std::uint32_t MaxPlayerShadowProjections = 2;

// The second game's player shadow: two projections, each with its casters (positions in shadowCasters).
struct PlayerShadowBlock {
    PlayerShadowProjection projections[MaxPlayerShadowProjections];
    std::vector<std::uint64_t> casters[MaxPlayerShadowProjections];
    std::uint32_t projectionCount = 0; // 0 to 2
};

struct WaterVertex {
    float position[3] = {};
    float normal[3] = {};
};
static_assert(sizeof(WaterVertex) == 24);

struct WaterSurface {
    float objectToClip[4][4] = {};
    float objectToView[4][4] = {};
    float normalToView[3][4] = {}; // the upper three rows of the inverse of objectToView
    float color[4] = {};           // red, green, blue, alpha in 0..1
    std::uint32_t firstIndex = 0;  // into waterIndices
    std::uint32_t indexCount = 0;
};
static_assert(offsetof(WaterSurface, objectToClip) == 0);
static_assert(offsetof(WaterSurface, objectToView) == 64);
static_assert(offsetof(WaterSurface, normalToView) == 128);
static_assert(offsetof(WaterSurface, color) == 176);
static_assert(offsetof(WaterSurface, firstIndex) == 192);
static_assert(offsetof(WaterSurface, indexCount) == 196);

// The third game's rift transition; all zero when no rift is drawn.
struct RiftBlock {
    std::uint8_t active = 0;
    std::uint8_t reserved0[3] = {};
    float viewProjection[4][4] = {};
    float eye[3] = {};
    float axisX = 0.0f; // the band
    float axisY = 0.0f;
    float radius = 0.0f;
    float bottom = 0.0f;
    float top = 0.0f;
    float baseHeight = 0.0f;
    std::uint8_t swirl = 0;
    std::uint8_t previousRetain = 0;
    std::uint8_t retain = 0;
    std::uint8_t reserved1 = 0;
    float progress = 0.0f;   // interpolated between the previous and the current step
    float spinOffset = 0.0f; // likewise
    float clock = 0.0f;      // seconds, wrapped at 600
};

// A vertex of the debug triangle and line lists.
struct DebugVertex {
    float position[3] = {};
    std::uint32_t colour = 0;
};
static_assert(sizeof(DebugVertex) == 16);

using Row4 = std::array<float, 4>;

struct SceneFrame {
    std::uint32_t width = 0; // 0: nothing is built
    std::uint32_t height = 0;
    std::vector<SceneVertex> vertices; // converted by the frame itself
    std::vector<std::uint32_t> indices;
    std::vector<std::shared_ptr<const SceneGeometry>> geometries; // each at most once
    std::vector<BillboardQuad> quads;
    std::vector<TangentVertex> tangentVertices;
    std::vector<SkinInfluences> tangentSkin; // one per tangent vertex
    std::vector<std::uint32_t> tangentIndices;
    std::vector<Row4> projectionInputs; // normal x, y, z and distance to the projection plane
    std::vector<Row4> skinRows;         // four per bone: three scaled rotation rows, the translation
    std::vector<DrawItem> opaqueItems;
    std::vector<DrawItem> items; // the ordered main list, in segments (below)
    std::vector<DrawItem> haloItems;
    std::vector<DrawItem> lateItems; // the lightmap pass
    std::vector<LightSetRecord> lightSets;
    std::vector<HaloRecord> halos;
    std::vector<MaterialRecord> materials; // each item owns one contiguous range
    std::uint32_t playerShadowKey = 0;
    std::uint32_t playerShadowSize = 0; // 512 or 1024; 0 off
    PlayerShadowBlock playerShadow;
    std::vector<ShadowCasterDraw> shadowCasters;
    Shadows::ShadowMapPart shadowMaps;
    Shadows::ObjectShadowPart objectShadows;
    std::vector<WaterVertex> waterVertices;
    std::vector<std::uint32_t> waterIndices;
    std::vector<WaterSurface> waterSurfaces;
    FX::ScreenEffects::FrameState postParameters;
    FX::ScreenEffects::HeatShimmerList screenEffects;
    RiftBlock rift;
    std::uint8_t effectPassFlag = 0; // trail, cloaked or cloak-pass items need the effect pass
    // Segments of items: [0, leadingItemCount) unsorted blended and particle items; then up to
    // firstEffectItem the first node phase and the direct items; [firstEffectItem, endEffectItem) the
    // effect items; up to endPostSourceItem the second node phase and the closing items; up to
    // firstScreenItem the post-effect copies; the screen-space node items last. A bound of none is the
    // list's end.
    std::uint32_t firstEffectItem = NoScenePosition;
    std::uint32_t endEffectItem = 0;
    std::uint32_t endPostSourceItem = NoScenePosition;
    std::uint32_t firstScreenItem = NoScenePosition;
    std::uint32_t leadingItemCount = 0;
    float thirdGameFactor = 1.0f; // 0 for the third game
    std::vector<DebugVertex> debugTriangles;
    std::vector<DebugVertex> debugLines;
    float debugWorldToClip[4][4] = {};

    // The state before every build: lists emptied with their storage kept, every part cleared, markers
    // and flags at their start values. The viewport is left alone.
    void ResetForBuild();

    static void ClearShadowMapPart(Shadows::ShadowMapPart& part);
    static void ClearObjectShadowPart(Shadows::ObjectShadowPart& part);
    static void ClearPlayerShadowPart(SceneFrame& frame);
    static void ResetRiftBlock(RiftBlock& block);
};

// A scene-frame filler: the frame calls it with a frame it has reset for the build and whose size
// it has set to the swapchain extent.
using SceneFrameBuilder = std::function<void(SceneFrame&)>;

} // namespace Engine::Render
