// The Direct3D 9 renderer object: one for the whole run, made by the first activation and destroyed by
// the teardown. It owns the Direct3D 9 interface, the device and everything that lives as long as the
// device. Its field groups are declared in a fixed order; the groups of features not built yet hold
// only what construction and teardown touch (render/dx9/device/ContextGroups.h).
#pragma once

#include "fx/screen/HeatShimmer.h"
#include "render/dx9/d3d9/D3D9.h"
#include "render/dx9/device/ContextGroups.h"
#include "render/dx9/device/FrameTarget.h"
#include "render/dx9/rift/RiftVortexRenderer.h"
#include "render/dx9/world/LitDrawInputs.h"
#include "world/view/ViewProjection.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vur::render {

struct PcRenderContext {
    // 1
    Engine::Render::DX9::DrawRecordPool poolA;
    Engine::Render::DX9::DrawRecordPool poolB;
    // 2-7
    Engine::Render::DX9::GeometryBatch geometryBatch;
    Engine::Render::DX9::MergedIndexDraws mergedDraws;
    std::vector<std::uint32_t> indexRanges;
    Engine::Render::DX9::ProjectionCache projectionCache;
    Engine::Render::DX9::ShaderTransforms shaderTransforms;
    Engine::Render::DX9::LightingConstants lightingConstants;
    // 8-11
    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    Engine::Render::DX9::FrameTarget frameTarget;
    D3DVIEWPORT9 viewport{};
    // 12-16
    Engine::Render::DX9::DynamicVertexBuffer* sharedDynamicBuffer = nullptr;
    std::map<std::int32_t, Engine::Render::DX9::DynamicVertexBuffer*> dynamicBuffers;
    std::vector<Engine::Render::DX9::DynamicVertexBuffer*> dynamicBuffersToRelease;
    Engine::Render::DX9::IndexBuffer* quadIndexBuffer = nullptr;
    std::vector<Engine::Render::DX9::IndexBuffer*> indexBuffers;
    std::vector<Engine::Render::DX9::IndexBuffer*> indexBuffersToRelease;
    std::vector<Engine::Render::DX9::StaticVertexBuffer*> staticBuffers;
    std::vector<Engine::Render::DX9::StaticVertexBuffer*> staticBuffersToRelease;
    // 17-22
    Engine::Render::DX9::RenderModeState renderMode;
    std::array<IDirect3DVertexDeclaration9*, 19> declarations{};
    Engine::Render::DX9::VertexShaderGenerator vertexShaders;
    IDirect3DVertexShader9* waterVertexShader = nullptr;
    Engine::Render::DX9::PixelShaderProfiles pixelShaders;
    Engine::Render::DX9::ScreenEffectBytes screenEffectBytes;
    // 23: 0-7 the default-pool textures, 8-15 their system-memory copies
    std::array<IDirect3DTexture9*, 16> powerCurveTextures{};
    // 24-25
    Engine::Render::DX9::ShadowMaps shadowMaps;
    std::uint32_t clearedWorldFrames = 0;
    // 26-33
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float pixelScale = 0.0f;
    std::uint32_t adapter = 0;
    D3DCAPS9 caps{};
    float maxPointSize = 0.0f;
    std::uint32_t skinningMatrixLimit = 0;
    Engine::Render::DX9::Matrix4x4 identity = Engine::Render::DX9::IdentityMatrix4x4;
    bool buffersReady = false;
    // 34-41
    Engine::Render::DX9::CameraScratch cameraScratch;
    Engine::Render::DX9::RenderFlagWords flagWords;
    Engine::Render::DX9::WorldFramePointers worldFrame;
    Engine::Render::DX9::VertexColours vertexColours;
    Engine::Render::DX9::PostFxFlags postFxFlags;
    Engine::Render::DX9::ViewportFit viewportFit;
    D3DPRESENT_PARAMETERS presentParameters{};
    bool inScene = false;
    // 42-46
    Engine::World::ViewProjection* viewFrame = nullptr;
    // The view frame saved while node phase 1 draws under its fixed camera.
    Engine::World::ViewProjection viewFrameBackup;
    // The lights the world frame gathered (before the light list's limit).
    std::vector<const void*> frameLights;
    Engine::World::ViewProjection* shaderViewFrame = nullptr;
    const void* secondViewRecord = nullptr;
    Engine::Render::DX9::TransformStack transformStack;
    std::array<Engine::Render::DX9::BoundedList, 3> boundedLists;
    std::uint32_t fogColourDefault = 0x0090710D;
    Engine::Render::DX9::WorldFrameRecords worldFrameRecords;
    // 47-54
    Engine::Render::DX9::PostFxTargets postFxTargets;
    Engine::Render::DX9::SmartBlur* smartBlur = nullptr;
    Engine::Render::DX9::RadialBlur* radialBlur = nullptr;
    Engine::Render::DX9::RiftVortex::Renderer riftVortex;
    Engine::Render::DX9::NoiseResources noise;
    // The frame's heat-shimmer patches (screen effects); the arrays keep their room between frames.
    Engine::FX::ScreenEffects::HeatShimmerList heatShimmerPatches;
    IDirect3DTexture9* paletteTexture = nullptr;
    std::uint64_t paletteStamp = 0;
    Engine::Render::DX9::ObjectShadowScratch objectShadows;
    Engine::Render::DX9::HaloOcclusion haloOcclusion;
    Engine::Render::DX9::AuxiliaryTargets auxiliaryTargets;

    // Makes the object with its initial values and records it as the created context.
    static PcRenderContext* Create();
    // Sizes the view, creates the device and every device resource in a fixed order; false at the first
    // step that fails (what was made stays until Shutdown).
    static bool Initialize(PcRenderContext* context, std::uint32_t width, std::uint32_t height);
    // Releases everything in the teardown order and frees the object.
    static void Shutdown(PcRenderContext* context);

    static bool CreateDevice(PcRenderContext* context);
    static bool CheckCapabilities(PcRenderContext* context);
    static void SetDefaultStates(PcRenderContext* context);
    static void ResetViewProjection(PcRenderContext* context);

    // The transform stack (world/TransformStack.cpp). A push composes the transform with the top and
    // returns the new top's index; 0 when the stack is full (at most 15 entries, the base included).
    static std::uint16_t PushTransform(PcRenderContext* context,
                                       const Engine::Math::Transform::Value& transform,
                                       const Engine::Math::Transform::Flags& flags);
    // Entry 0 becomes the view frame's base world transform (while the stack exists), then the top is
    // applied.
    static void ResetTransformStack(PcRenderContext* context);
    // The top entry becomes the view frame's current world transform.
    static void ApplyTopTransform(PcRenderContext* context);
    // Gives the view frame the back-buffer size and refreshes its projection values.
    static void UpdateViewFrameSize(PcRenderContext* context);
    // The viewport and projection of a view from the back-buffer size and the view's camera values; both
    // are stored in the view, the projection handed to the shader transforms, the viewport set.
    static void ComputeViewport(PcRenderContext* context, Engine::World::ViewProjection* view);
    // Sends the render-mode record's dirty groups and changed draw flags before a world draw.
    static void ApplyTextureStages(PcRenderContext* context, std::uint32_t drawFlags);
    // Records the streams of a vertex format and marks the binding dirty when it must be sent.
    static void BindVertexBuffers(PcRenderContext* context, std::uint32_t format,
                                  Engine::Render::DX9::StaticVertexBuffer* stream0,
                                  Engine::Render::DX9::StaticVertexBuffer* stream1, bool force);
    // Sends the recorded binding and makes the pending vertex-program key follow its format.
    static void FlushVertexBinding(PcRenderContext* context);
    static void EndFrame();

    // The render-mode word of the next world draw (world/RenderModeWord.cpp): marks only the state
    // groups the change touches. Nothing without a renderer.
    static void SetMaterialState(PcRenderContext* context, std::uint32_t word, std::uint8_t alphaReference,
                                 std::int32_t textureSelector, std::uint32_t colourFactor);
    // The colour factor from the word's colour source and alpha, then SetMaterialState.
    static void SetRenderModeWithFactor(PcRenderContext* context, std::uint32_t word,
                                        std::uint8_t alphaReference, std::int32_t textureSelector,
                                        std::uint8_t alpha, std::uint32_t colour);
    // The one submission of lit, textured, fogged indexed geometry (world/LitDraw.cpp); returns whether
    // the per-draw scalar current before the call was non-zero.
    static bool DrawLitPrimitives(PcRenderContext* context, const Engine::Render::DX9::LitDrawInputs& draw);
    // The expanded triangle list as DrawPrimitiveUP vertices of format 9; the vertex colours carry the light.
    static void DrawBatchVertices(PcRenderContext* context,
                                  const std::vector<Engine::Render::DX9::BatchVertex>& list,
                                  std::uint32_t drawFlags, bool mayRecord);
    // A cached device mesh with the saved draw flags and the generated program; false when it cannot bind
    // or a draw fails.
    static bool DrawCachedMesh(PcRenderContext* context, const Engine::Render::DX9::CachedMeshDraw& mesh);
    // A range of a cached device mesh (world/MeshDraws.cpp) over the bound streams: its index buffer
    // (uploaded when dirty), at most as many vertices as the streams hold; true unless the draw failed.
    static bool DrawMeshRange(PcRenderContext* context, const Engine::Render::DX9::IndexGroup& range,
                              std::uint32_t vertexCount, std::int32_t baseVertex, bool mayRecord);
    // A partitioned range draws each partition with its bone rows loaded from c47; a partition with more
    // bones than the skinning limit is not drawn. Any other range is drawn whole.
    static bool DrawMeshPartitions(PcRenderContext* context, const Engine::Render::DX9::IndexGroup& range,
                                   std::uint32_t vertexCount, std::int32_t baseVertex, bool mayRecord);
    // Queues a mesh range's draw in the current deferred queue with copies of its bound streams and indices
    // (deferred/DeferringDraws.cpp); false when it cannot (the caller draws at once).
    static bool RecordMeshDraw(PcRenderContext* context, const Engine::Render::DX9::IndexGroup& range,
                               std::int32_t baseVertex, std::uint32_t vertexCount);
    // The list drawn again with the first one or two shadow maps projected onto it (stages 1 and 2).
    // With a cached mesh the mesh is drawn instead of the list.
    static void DrawShadowReceivePass(PcRenderContext* context,
                                      const std::vector<Engine::Render::DX9::BatchVertex>& list,
                                      const Engine::Render::DX9::Matrix4x4& world,
                                      const Engine::Render::DX9::CachedMeshDraw* mesh = nullptr);
    // Profile 0: the fixed-function stages; any other created profile below 43: its pixel program.
    static void BindPixelShaderProfile(PcRenderContext* context, std::uint32_t profile);

    static void CreatePowerCurveTextures(PcRenderContext* context);
    static void ReleasePowerCurveTextures(PcRenderContext* context);
    static void ReleasePowerCurveTexturesForReset(PcRenderContext* context);
    static void ReleaseTextureResources(PcRenderContext* context);

    static bool CreateVertexDeclarations(PcRenderContext* context);
    // The shadow targets of the game and the "shadow_quality" setting (render/dx9/shadows/): the second
    // game's two maps, else the object-shadow module; false (logged) when they cannot be made, leaving none.
    static bool CreateShadowMapTargets(PcRenderContext* context);
    // The object-shadow module and both maps go; the map size and the shadow pass state become 0.
    static void ReleaseShadowMaps(PcRenderContext* context);

    // Post-effect resources (render/dx9/postfx/PostFxResources.cpp). The intermediate pair and square
    // chain 1 (a texture that cannot be made leaves its slot empty), the quad index buffer and the post-FX
    // vertex buffer; false without a device.
    static bool CreatePostFxTargets(PcRenderContext* context);
    // Square chain 2 (its old references were released before).
    static void CreateBlurChain(PcRenderContext* context);
    // The four auxiliary targets of the back buffer's size, made again when the size or format differs
    // ("render: auxiliary post-FX targets created - %ux%u format %u"); with ensurePrograms the post-FX
    // programs too. False (everything released) when a target or a program cannot be made.
    static bool CreateAuxiliaryPostFxTargets(PcRenderContext* context, const D3DSURFACE_DESC& backBuffer,
                                             bool ensurePrograms);
    // Fills the empty ones of the eleven post-FX program slots (render/dx9/postfx/PostFxPrograms.h).
    static bool CreatePostFxPrograms(PcRenderContext* context);
    // The screen effects' 256-colour palette with its change stamp; false when it could not be made.
    static bool CreatePaletteTexture(PcRenderContext* context);
    // The 64 x 64 V8U8 texture of the shared noise table.
    static void CreateNoiseTexture(PcRenderContext* context);
    static void CreateHeatShimmerBuffers(PcRenderContext* context);

    // Scene capture, letterbox and vision passes (render/dx9/postfx/ScenePasses.cpp).
    // Redirects the rest of the world frame into auxiliary target 0 when an enabled screen effect needs
    // the scene as a texture; true when it did. Failures leave the frame on its own target.
    static bool BeginPostFxCapture(PcRenderContext* context);
    // Puts the frame's target and depth surface back with the captured picture copied onto it.
    static void EndPostFxCapture(PcRenderContext* context);
    // The first game's cinematic bars: two black quads of letterbox fraction x height.
    static void DrawLetterbox(PcRenderContext* context);
    // True when the vision mask is prepared (earlier this frame or now).
    static bool BeginVisionCapture(PcRenderContext* context);
    // The frame copy shrunk into the 256, 128 and 64 targets of square chain 1.
    static bool BuildDownsampleChain(PcRenderContext* context);
    // The blurred frame blended over the screen through the vision mask in destination alpha.
    static void DrawVisionComposite(PcRenderContext* context);
    // Generator, stage and render state all sent again after a custom pass.
    static void RestoreAfterPass(PcRenderContext* context);
    // Re-reads the configured size, display, mode and vsync and resets or re-creates the device to match
    // (reset/DeviceReset.cpp); false (logged) for an invalid size, a display without adapter or a failed
    // reset. The scene is begun again on success.
    static bool CheckDisplay(PcRenderContext* context);
    // Releases every device resource, resets the device (or makes a new one on the configured display's
    // adapter when recreate is set, after applying the display mode when asked) and makes everything
    // again in the order of the first initialisation. False leaves the released resources released; the
    // caller tries again (a still-lost device next frame) and begins the scene after true.
    static bool ResetDevice(PcRenderContext* context, bool recreate, bool applyDisplay);
    static void ReleaseBlurChain(PcRenderContext* context);
    static void ReleasePostFxChains(PcRenderContext* context);
    static void ReleasePostFxTargets(PcRenderContext* context);
    static void ReleaseVertexDeclarations(PcRenderContext* context);
    static void ReleaseHaloQueries(PcRenderContext* context);
    // The heat-shimmer grid's vertex and index buffers go and both members are cleared.
    static void ReleaseHeatShimmerBuffers(PcRenderContext* context);

    // Vertex and index buffers (resources/VertexBuffers.h). Creation failures throw std::runtime_error.
    static Engine::Render::DX9::IndexBuffer* CreateIndexBuffer(PcRenderContext* context, std::uint32_t count);
    static std::int32_t ReleaseIndexBuffer(PcRenderContext* context,
                                           Engine::Render::DX9::IndexBuffer* buffer);
    static Engine::Render::DX9::IndexGroup*
    CreateIndexGroup(PcRenderContext* context, std::uint32_t triangles, const std::uint16_t* indices);
    static void AppendIndexGroup(PcRenderContext* context, Engine::Render::DX9::IndexGroup* parent,
                                 std::uint32_t triangles, const std::uint16_t* indices,
                                 const std::uint16_t* extra, std::uint32_t extraCount);
    static void FreeIndexGroup(PcRenderContext* context, Engine::Render::DX9::IndexGroup* group);
    static Engine::Render::DX9::IndexBuffer* QuadIndexBuffer(PcRenderContext* context);
    static Engine::Render::DX9::StaticVertexBuffer*
    CreateStaticVertexBuffer(PcRenderContext* context, std::uint32_t count, std::uint32_t stride);
    static Engine::Render::DX9::DynamicVertexBuffer* AcquireDynamicVertexBuffer(PcRenderContext* context,
                                                                                std::int32_t count,
                                                                                std::uint32_t stride,
                                                                                std::int32_t key);
    static void CreateDynamicDeviceBuffer(PcRenderContext* context,
                                          Engine::Render::DX9::DynamicVertexBuffer* buffer);
    static std::uint8_t* ReserveDynamicVertices(PcRenderContext* context,
                                                Engine::Render::DX9::DynamicVertexBuffer* buffer,
                                                std::int32_t n);
    static std::int32_t ReleaseDynamicVertexBuffer(PcRenderContext* context,
                                                   Engine::Render::DX9::DynamicVertexBuffer* buffer);
    // Before a reset: every device buffer goes, records and CPU copies stay; RestoreBuffers remakes them.
    static void ReleaseDeviceBuffers(PcRenderContext* context);
    static void RestoreBuffers(PcRenderContext* context);
    static void ReleaseAllBuffers(PcRenderContext* context);
    static void ReleasePendingBuffers(PcRenderContext* context, bool dynamicToo);

    static std::uint16_t* IndexScratch(PcRenderContext* context);
    static std::size_t IndexScratchSize(PcRenderContext* context);
};

// The active renderer object: made by the first successful activation; null before and after teardown.
PcRenderContext* ActiveRenderContext();
// The object the last Create made; null after its Shutdown.
PcRenderContext* CreatedRenderContext();
// The buffer owner.
PcRenderContext* BufferOwnerContext();

// Tests: the names of the initialisation and teardown steps as they run, while on.
void SetStepJournal(std::vector<std::string>* journal);
void JournalStep(const char* name);

} // namespace vur::render

namespace Engine::Render::DX9 {
// Sets the front end's gamma ramp on all three channels of the device; nothing for a null device.
void UploadGammaRamp(IDirect3DDevice9* device);
} // namespace Engine::Render::DX9
