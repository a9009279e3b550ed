/*
 * Builds a render context and everything it needs on the device, and takes it apart again. Create
 * makes the bare object, Initialize adds the device and its resources in dependency order, and
 * Shutdown releases them and deletes the object. Four process-wide slots say which context is
 * active, owns the buffers, is in the frame or was created last; Shutdown leaves all four null.
 * Both long sequences name their steps in an optional journal.
 */
#include "render/dx9/PcRenderContext.h"

#include "core/Log.h"
#include "render/dx9/Direct3D9.h"
#include "render/dx9/StateBlockPool.h"
#include "render/dx9/device/ContextSlots.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/imgui/ImGuiRenderer.h"
#include "render/dx9/postfx/SmartBlur.h"
#include "render/dx9/resources/ImageTextureCache.h"
#include "render/dx9/resources/InstancedQuad.h"
#include "render/dx9/resources/MeshCache.h"
#include "render/dx9/resources/TextureCache.h"
#include "render/dx9/screen/RadialBlur.h"
#include "render/dx9/shaders/PixelShaderProfiles.h"
#include "render/dx9/ui/MovieImageDraw.h"
#include "world/view/ViewProjection.h"

#include <algorithm>

namespace vur::render {
namespace {

// Borrowed from the caller of SetStepJournal, which must keep the vector alive until it sets
// another or null; with null, JournalStep does nothing.
std::vector<std::string>* stepJournal = nullptr;

template <class T> void ReleaseInterface(T*& pointer) {
    if (pointer)
        pointer->Release();
    pointer = nullptr;
}

} // namespace

// The slot functions return a reference to a static pointer, so the same call reads and assigns
// it. ActiveRenderContext and its siblings hand out the plain value.
PcRenderContext*& ActiveContextSlot() {
    static PcRenderContext* context = nullptr;
    return context;
}
PcRenderContext*& BufferOwnerContextSlot() {
    static PcRenderContext* context = nullptr;
    return context;
}
PcRenderContext*& FrameContextSlot() {
    static PcRenderContext* context = nullptr;
    return context;
}
PcRenderContext*& CreatedContextSlot() {
    static PcRenderContext* context = nullptr;
    return context;
}

PcRenderContext* ActiveRenderContext() {
    return ActiveContextSlot();
}
PcRenderContext* CreatedRenderContext() {
    return CreatedContextSlot();
}
PcRenderContext* BufferOwnerContext() {
    return BufferOwnerContextSlot();
}

void SetStepJournal(std::vector<std::string>* journal) {
    stepJournal = journal;
}

void JournalStep(const char* name) {
    if (stepJournal)
        stepJournal->emplace_back(name);
}

PcRenderContext* PcRenderContext::Create() {
    auto* context = new PcRenderContext();
    // Both view frames start as the same pointer, so a change made through one shows in the other
    // until one is replaced.
    context->viewFrame = Engine::World::InitialisedViewProjection();
    context->shaderViewFrame = context->viewFrame;
    CreatedContextSlot() = context;
    return context;
}

// A step is journalled before it runs, so after a false return its name is already in the journal.
// A failure does not undo the earlier steps; Shutdown is what releases them.
bool PcRenderContext::Initialize(PcRenderContext* context, std::uint32_t width, std::uint32_t height) {
    using namespace Engine::Render::DX9;
    JournalStep("size");
    context->width = width;
    context->height = height;
    // The longer side sets the scale: 1920 by 1080 gives 255 / 1920, about 0.133.
    context->pixelScale = 255.0f / static_cast<float>(std::max(width, height));

    JournalStep("view size");
    UpdateViewFrameSize(context);

    JournalStep("device");
    if (!CreateDevice(context))
        return false;
    InstancedQuad::Create(context->device);
    // Device objects belong to the device that made them, so old ones go before the new device is
    // set.
    context->riftVortex.ReleaseDeviceObjects();
    context->riftVortex.SetDevice(context->device);

    JournalStep("back buffer");
    // Starts zeroed, and stays so if the back buffer can't be fetched; the auxiliary targets below
    // are then skipped.
    D3DSURFACE_DESC backBuffer{};
    IDirect3DSurface9* surface = nullptr;
    if (SUCCEEDED(context->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface)) && surface) {
        surface->GetDesc(&backBuffer);
        surface->Release();
    }

    JournalStep("post-effect targets");
    if (!context->postFxTargets.created) {
        context->postFxTargets.defaultWidth = 800;
        context->postFxTargets.defaultHeight = 600;
        if (!CreatePostFxTargets(context))
            return false;
        if (!context->smartBlur)
            context->smartBlur = new SmartBlur();
        if (!context->smartBlur->Initialize(context->device)) {
            Engine::Log::Error("render: Smart Blur shader initialization failed");
            return false;
        }
        CreateBlurChain(context);
        if (backBuffer.Width != 0 && backBuffer.Height != 0)
            CreateAuxiliaryPostFxTargets(context, backBuffer, false);
        // Set last, so an attempt that failed part way goes through the block again on the next
        // call, reusing a SmartBlur object that already exists.
        context->postFxTargets.created = true;
    }

    JournalStep("vertex declarations");
    if (!CreateVertexDeclarations(context))
        return false;
    JournalStep("shader assembler");
    if (!context->vertexShaders.LoadAssembler(context->device))
        return false;
    JournalStep("water shader");
    VertexShaderMgr::CreateWaterShader(context);
    JournalStep("built-in textures");
    CreatePowerCurveTextures(context);
    CreatePaletteTexture(context);
    CreateNoiseTexture(context);
    JournalStep("shadow maps");
    if (!CreateShadowMapTargets(context))
        return false;
    JournalStep("pixel-shader profiles");
    // Validation runs only on profiles that were created; either failure ends the setup.
    if (!PixelShaderMgr::CreateProfiles(context) || !PixelShaderMgr::ValidateProfiles(context)) {
        Engine::Log::Error("render: required programmable shader profiles are unavailable");
        return false;
    }
    JournalStep("view and projection");
    ResetViewProjection(context);
    JournalStep("buffers ready");
    context->buffersReady = true;
    JournalStep("heat-shimmer buffers");
    CreateHeatShimmerBuffers(context);
    JournalStep("rebind");
    FrameTarget::Rebind(context->frameTarget);
    JournalStep("viewport");
    // Set after the rebind because Direct3D 9 resets the viewport to the full surface whenever
    // render target 0 is set.
    context->device->SetViewport(&context->viewport);
    return true;
}

// Users of device objects go first, then the device, the Direct3D interface and last the object
// itself. A null context does nothing.
void PcRenderContext::Shutdown(PcRenderContext* context) {
    using namespace Engine::Render::DX9;
    if (!context)
        return;
    JournalStep("debug UI, images, movie");
    ShutdownImGuiBackend();
    ImageTextureCache::ReleaseAll();
    ReleaseMovieTexture();

    JournalStep("buffer owner");
    // The owner may be a different context from the one being shut down. Its vertex buffers are
    // replaced by null before the mesh cache is emptied, and both steps are skipped when there is
    // no owner.
    if (PcRenderContext* owner = BufferOwnerContextSlot()) {
        BindVertexBuffers(owner, 17, nullptr, nullptr, true);
        MeshCache::Clear();
    }
    BufferOwnerContextSlot() = nullptr;

    JournalStep("device resources");
    // Done first in this group, while the device and the shaders still exist.
    context->vertexShaders.SaveCache();
    ReleaseHeatShimmerBuffers(context);
    ReleaseBlurChain(context);
    ReleasePostFxChains(context);
    ReleasePostFxTargets(context);
    if (context->smartBlur) {
        context->smartBlur->Release();
        delete context->smartBlur;
        context->smartBlur = nullptr;
    }
    ReleaseVertexDeclarations(context);
    InstancedQuad::Release();
    ReleaseAllBuffers(context);
    ReleaseTextureResources(context);
    context->riftVortex.Release();
    PixelShaderMgr::ReleaseProfiles(context);
    VertexShaderMgr::ReleaseWaterShader(context);

    JournalStep("halo queries");
    ReleaseHaloQueries(context);
    // From here CreatedRenderContext returns null, although the object lives until the end of this
    // function.
    CreatedContextSlot() = nullptr;
    ForceWindowed() = false;
    ReleaseMovieTexture();

    JournalStep("draw-record pools");
    context->poolB.Reset();
    context->poolA.Reset();

    JournalStep("scene");
    // EndScene is valid only after a BeginScene, so the flag decides; an open scene is closed
    // before the targets and the device go.
    if (context->inScene && context->device) {
        context->device->EndScene();
        context->inScene = false;
    }

    JournalStep("frame target");
    delete context->radialBlur;
    context->radialBlur = nullptr;
    FrameTarget::Release(context->frameTarget);
    context->mergedDraws.Clear();

    JournalStep("device");
    if (context->device) {
        // The pool and the texture cache let go before the device is released, and DeviceState is
        // unbound while the pointer is still valid.
        StateBlockPool::SetDevice(nullptr);
        TextureCache::ReleaseAll();
        DeviceState::UnbindDevice(context->device);
        ReleaseInterface(context->device);
    }

    JournalStep("interface");
    ReleaseInterface(context->direct3d);

    JournalStep("object");
    // Code run by the destructor that looks up the frame context finds this one; the slot is
    // cleared straight after the delete.
    FrameContextSlot() = context;
    context->transformStack.capacity = 0;
    delete context;
    FrameContextSlot() = nullptr;
    ActiveContextSlot() = nullptr;
}

void PcRenderContext::ResetViewProjection(PcRenderContext* context) {
    using namespace Engine::Render::DX9;
    // The cast needs the context's matrix to have the D3DMATRIX layout of sixteen consecutive
    // floats.
    const auto* identity = reinterpret_cast<const D3DMATRIX*>(&context->identity);
    DeviceState::SetTransform(context->device, D3DTS_VIEW, identity);
    DeviceState::SetTransform(context->device, D3DTS_PROJECTION, identity);
}

void PcRenderContext::ReleaseHaloQueries(PcRenderContext* context) {
    for (auto& [key, entry] : context->haloOcclusion.entries) {
        // Taken by reference so that the stored pointer itself becomes null. The entries hold raw
        // pointers, so clearing the container without this loop would leak the queries.
        for (IDirect3DQuery9*& query : entry.allPass)
            ReleaseInterface(query);
        for (IDirect3DQuery9*& query : entry.depthTested)
            ReleaseInterface(query);
    }
    context->haloOcclusion.entries.clear();
    context->haloOcclusion.registered.clear();
    context->haloOcclusion.queue.clear();
}

// Returns null for a null context or an empty scratch, the same cases in which IndexScratchSize
// returns 0, so the two can be used as a pair.
std::uint16_t* PcRenderContext::IndexScratch(PcRenderContext* context) {
    return context && !context->worldFrame.secondScratch.empty() ? context->worldFrame.secondScratch.data()
                                                                 : nullptr;
}
std::size_t PcRenderContext::IndexScratchSize(PcRenderContext* context) {
    return context ? context->worldFrame.secondScratch.size() : 0;
}

} // namespace vur::render
