// The field groups of the renderer object that belong to features of their own (buffers, shaders,
// shadows, post-effects, the world frame). Each holds what the object's construction, initialisation,
// frame and teardown touch today; the features fill them in as they are built.
#pragma once

#include "core/math/Transform.h"
#include "render/FogRecord.h"
#include "render/dx9/d3d9/D3D9.h"
#include "render/dx9/halos/HaloDrawRecord.h"
#include "render/dx9/merged/MergedIndexDraws.h"
#include "render/dx9/recorded/DrawRecords.h"
#include "render/dx9/resources/VertexBuffers.h"
#include "render/dx9/shaders/RenderModeState.h"
#include "render/dx9/shaders/ShaderTransforms.h"
#include "render/dx9/shaders/VertexShaderGenerator.h"
#include "render/dx9/world/GeometryBatch.h"
#include "render/scene/LightsInterface.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Engine::Render::DX9 {

using Matrix4x4 = std::array<std::array<float, 4>, 4>;
inline constexpr Matrix4x4 IdentityMatrix4x4 = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

struct LightingConstants {
    Matrix4x4 rows = IdentityMatrix4x4;
    std::uint32_t flags = 0;
    // 0xFF alpha, red in the low byte.
    std::uint32_t packedAmbient = 0xFF000000u;
    // The light slots of the lit draws: made relative to the draw's transform and through the shader
    // world matrix they were made with; kept while both stay.
    // The draw transform's inverse; its four dependent entries say which slot is still valid.
    Engine::Render::LightTransformCache lightCache;
    std::array<Engine::Render::LightSlot, 4> lightSlots{};
    Engine::Math::Matrix4 slotsWorld;
    bool slotsMade = false;
    // Light counts of the two light sources (0 light set, 1 lit-object descriptor) and the selector.
    std::uint32_t sourceLightCounts[2] = {};
    std::uint32_t sourceSelector = 0;
    // Per-vertex fog alpha of the two-texture draws.
    std::vector<std::uint32_t> fogAlpha;
    // The quad records last uploaded for instancing and where they went.
    const void* uploadedQuads = nullptr;
    std::uint32_t uploadedQuadCount = 0;
    std::uint64_t uploadedQuadSerial = 0;
    std::uint32_t uploadedQuadOffset = 0;
};

// Profile n's program (0, 41 and 42 have none), whether it exists (profile 0, the fixed-function
// stages, always does) and whether the device validated it.
struct PixelShaderProfiles {
    static constexpr int Count = 43;
    std::array<IDirect3DPixelShader9*, Count> shaders{};
    std::array<std::uint8_t, Count> created{1};
    std::array<std::uint8_t, Count> valid{};
};

struct ScreenEffectBytes {
    // The world frame's scene goes to the post-effect capture target (set by the frame's capture step).
    std::uint8_t sceneCaptured = 0;
    std::uint8_t shadowMapPerObject = 1;
    std::uint8_t deferralEnabled = 1;
    // Per frame: skip the history blend (0) and the motion blur (1) once.
    std::uint8_t historyReset[2] = {};
    // Texture B holds an earlier frame's result.
    std::uint8_t historyValid = 0;
    std::uint32_t postFxCounter = 0;
};

struct ShadowMaps {
    std::uint32_t size = 0;
    std::uint32_t count = 0;
    // Per map: the light's view and projection, and the texture matrix made from them for the draws.
    std::array<Matrix4x4, 2> lightView{IdentityMatrix4x4, IdentityMatrix4x4};
    std::array<Matrix4x4, 2> lightProjection{IdentityMatrix4x4, IdentityMatrix4x4};
    std::array<Matrix4x4, 2> textureMatrices{IdentityMatrix4x4, IdentityMatrix4x4};
    // Per map as the receivers read it: the light's view-projection, where the shadow fades and how dark.
    std::array<Matrix4x4, 2> viewProjection{IdentityMatrix4x4, IdentityMatrix4x4};
    std::array<float, 2> fadeStart{};
    std::array<float, 2> fadeEnd{};
    std::array<float, 2> strength{};
    bool depthTextureMode = false;
    std::array<IUnknown*, 6> objects{};
    // The two maps' textures, as draws sample them (null until shadow maps are made).
    std::array<IDirect3DBaseTexture9*, 2> textures{};
};

struct CameraScratch {
    Matrix4x4 a{};
    Matrix4x4 b{};
    float nearFactor = 0.2f;
    float scale = 1.0f;
    std::uint32_t shadowPass = 0;
};

struct RenderFlagWords {
    // What the object draws keep of their visual's flags (a bit of 0xF2DDAE00 is also set by the mask).
    std::uint32_t mask = 0x0D22517F;
    std::uint32_t scene = 0;
    std::uint32_t render = 0x0D22517F;
};

struct WorldFramePointers {
    const void* world = nullptr;
    std::vector<std::uint16_t> secondScratch;
    // The object the world draws are for (null between objects).
    const void* currentObject = nullptr;
    // The object the second game's shadow maps are made for (set by the shadow-map pass; null when none).
    const void* shadowMapReference = nullptr;
    // Vision mask prepared, vision mask drawn, vision effect in use, late phase (third game: after the
    // sorted pass until the frame ends).
    std::uint8_t visionState[4] = {};
    // The vision effect's draw state for the texture stages: enabled, its alpha, second stage enabled.
    std::uint8_t visionDraw[3] = {};
    std::uint8_t worldPass = 0;
    std::uint8_t thirdGame = 0;
};

struct VertexColours {
    std::vector<std::uint32_t> own = std::vector<std::uint32_t>(15000, 0);
    const std::uint32_t* override = nullptr;
    std::uint32_t overrideCount = 0;
};

struct PostFxFlags {
    std::uint8_t first = 0;
    std::uint8_t remakeTargets = 1;
};

struct ViewportFit {
    std::uint32_t flags = 0;
    float aspectMultiplier = 1.0f;
    float storedAspect = 1.0f;
    std::uint32_t aspectMode = 2;
};

// Object transforms composed by the world draws; entry 0 is the base (the view frame's base world
// transform after each reset). The capacity is 0 once the renderer is torn down.
struct TransformStack {
    static constexpr std::uint16_t Capacity = 16;
    std::array<Engine::Math::Transform::Value, Capacity> values{};
    std::array<Engine::Math::Transform::Flags, Capacity> flags{};
    std::uint16_t capacity = Capacity;
    std::uint16_t top = 0;
    TransformStack() { values[0] = Engine::Math::Transform::Value::Identity(); }
};

struct BoundedList {
    std::uint32_t limit = 200;
    std::vector<const void*> items;
    BoundedList() { items.reserve(200); }
};

struct WorldFrameRecords {
    std::uint32_t values[4] = {};
    Matrix4x4 camera = IdentityMatrix4x4;
    // The fog the world frame configured and the fog draws use now (colour ARGB).
    Engine::Render::FogRecord configuredFog;
    Engine::Render::FogRecord currentFog;
    // The camera last applied: its record (first 16 floats) and the view's rotation rows.
    std::uint8_t cameraApplied = 0;
    float viewRotation[3][3] = {};
};

// A chain of square render targets, 256 halving to 8 texels, with their level-0 surfaces.
struct SquareChain {
    static constexpr std::uint32_t Levels = 6;
    std::array<IDirect3DTexture9*, Levels> textures{};
    std::array<IDirect3DSurface9*, Levels> surfaces{};
    static constexpr std::uint32_t SizeOf(std::uint32_t level) { return 256u >> level; }
};

// The post-effects' render targets and quad buffers (render/dx9/postfx/PostFxResources.cpp), and the
// scene capture that redirects the world frame into the first auxiliary target.
struct PostFxTargets {
    // Made by the first initialisation; a reset releases the chains and makes them again.
    bool created = false;
    // The intermediate size: the smart blur's and the motion smoothing's working pair.
    std::uint32_t defaultWidth = 800;
    std::uint32_t defaultHeight = 600;
    std::array<IDirect3DTexture9*, 2> intermediatePair{};
    std::array<IDirect3DSurface9*, 2> intermediateSurfaces{};
    SquareChain squareChain1;
    SquareChain squareChain2;
    // The renderer's shared quad index buffer and the 4 x 52-byte dynamic vertex buffer.
    IndexBuffer* quadIndexBuffer = nullptr;
    DynamicVertexBuffer* vertexBuffer = nullptr;
    // While the scene is captured: the frame's own target and depth surface, held until the post-effect
    // chain puts them back.
    IDirect3DSurface9* savedBackBuffer = nullptr;
    IDirect3DSurface9* savedDepthStencil = nullptr;
    bool captureActive = false;
};

struct SmartBlur;
struct RadialBlur;

struct NoiseResources {
    IDirect3DTexture9* noise = nullptr;
    IDirect3DVertexBuffer9* gridVertices = nullptr;
    IDirect3DIndexBuffer9* gridIndices = nullptr;
};

struct ObjectShadowScratch {
    std::vector<const void*> casters;
};

// The occlusion measurement of one registered halo: three all-pass and three depth-tested queries used
// in pairs round a ring, the visible fraction the last answered pair gave, and the ring's positions.
struct HaloQueryEntry {
    std::array<IDirect3DQuery9*, 3> allPass{};
    std::array<IDirect3DQuery9*, 3> depthTested{};
    float fraction = 0.0f;
    std::uint8_t issueSlot = 0;
    std::uint8_t readSlot = 0;
    std::uint8_t inFlight = 0;
};

// The halos: the occlusion entries by modifier address, the modifiers registered this frame (by address,
// drawn in address order) and the halo draws waiting for their container.
struct HaloOcclusion {
    std::map<std::uintptr_t, HaloQueryEntry> entries;
    std::map<std::uintptr_t, const World::Components::Modifier*> registered;
    std::vector<HaloDrawRecord> queue;
    // The depth offset the next halo sprite is drawn with (the pull toward the camera while measured).
    float depthOffset = 0.0f;
};

// Four render targets of the back buffer's size (A8R8G8B8), made again when that size changes.
struct AuxiliaryTargets {
    IDirect3DTexture9* textures[4] = {};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t format = 0;
    bool created = false;
};

} // namespace Engine::Render::DX9
