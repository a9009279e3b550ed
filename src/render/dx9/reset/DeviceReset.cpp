// The device reset and the display check: every device resource of the renderer object goes, the device
// is reset (or made again on another adapter), and everything comes back in the order of the first
// initialisation. Main thread; the release and the restore run inside state scopes (device lock held).
#include "core/AppState.h"
#include "core/Log.h"
#include "core/Window.h"
#include "core/config/VideoSettings.h"
#include "core/platform/Mouse.h"
#include "render/dx9/Direct3D9.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/ReleaseAndClear.h"
#include "render/dx9/StateBlockPool.h"
#include "render/dx9/device/DeviceCreation.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/imgui/ImGuiRenderer.h"
#include "render/dx9/postfx/SmartBlur.h"
#include "render/dx9/resources/ImageTextureCache.h"
#include "render/dx9/resources/InstancedQuad.h"
#include "render/dx9/resources/TextureCache.h"
#include "render/dx9/screen/RadialBlur.h"
#include "render/dx9/shaders/PixelShaderProfiles.h"
#include "render/dx9/ui/MovieImageDraw.h"

#include <algorithm>

namespace vur::render {
namespace {

using namespace Engine::Render::DX9;

// Steps 3 to 10: every device-dependent resource goes; records and CPU copies stay.
void ReleaseDeviceResources(PcRenderContext* context) {
    IDirect3DDevice9* device = context->device;
    StateScope scope(device);
    JournalStep("reset: debug UI objects");
    // The debug UI may be absent or bound to another device; its objects are dropped only when it
    // draws with this one. The backend itself stays initialised, which is why a plain reset later
    // needs just CreateDeviceObjects.
    if (DebugUiDevice() && DebugUiDevice() == device)
        ImGuiRenderer::InvalidateDeviceObjects();

    JournalStep("reset: radial blur and frame target");
    if (context->radialBlur)
        context->radialBlur->Release();
    FrameTarget::Release(context->frameTarget);

    JournalStep("reset: merged draws, state blocks, shared buffers");
    context->mergedDraws.Clear();
    // Direct3D 9 refuses a Reset while state blocks or default-pool resources still exist, so the
    // pool is detached here and gets its device again at the end of BringDeviceBack.
    StateBlockPool::SetDevice(nullptr);
    InstancedQuad::Release();

    JournalStep("reset: buffers");
    // Remembers the quad buffer after its slot is nulled, because a second reference to it is let
    // go only once the post-effect chains are released. It stays null when there was no quad or
    // the buffers were not ready, and the second release is then skipped.
    IndexBuffer* postFxQuad = nullptr;
    if (context->buffersReady) {
        // The slot lets its buffer go as teardown does, so that the restore makes a new live one.
        if (IndexBuffer* quad = context->quadIndexBuffer) {
            postFxQuad = quad;
            PcRenderContext::ReleaseIndexBuffer(context, quad);
            context->quadIndexBuffer = nullptr;
        }
        PcRenderContext::ReleasePendingBuffers(context, true);
        PcRenderContext::ReleaseDeviceBuffers(context);
    }

    JournalStep("reset: post-effect chains and declarations");
    PcRenderContext::ReleaseBlurChain(context);
    PcRenderContext::ReleasePostFxChains(context);
    // The post-effect set's reference on the quad index buffer goes with its chains.
    if (postFxQuad)
        PcRenderContext::ReleaseIndexBuffer(context, postFxQuad);
    PcRenderContext::ReleasePostFxTargets(context);
    if (context->smartBlur)
        context->smartBlur->Release();
    PcRenderContext::ReleaseVertexDeclarations(context);

    JournalStep("reset: programs");
    // The vertex-program cache is written on every reset as well as at exit, before the release of
    // programs begins.
    context->vertexShaders.SaveCache();
    VertexShaderMgr::ReleaseWaterShader(context);
    PixelShaderMgr::ReleaseProfiles(context);
    PcRenderContext::ReleaseHeatShimmerBuffers(context);
    context->riftVortex.ReleaseDeviceObjects();

    JournalStep("reset: textures");
    PcRenderContext::ReleaseHaloQueries(context);
    PcRenderContext::ReleaseShadowMaps(context);
    // Lets only the eight device textures go and keeps their system-memory copies, unlike the full
    // release in DropDevice.
    PcRenderContext::ReleasePowerCurveTexturesForReset(context);
    ReleaseAndClear(context->paletteTexture);
    ReleaseAndClear(context->noise.noise);
}

// Step 11: the device and everything tied to it go (re-creation on another adapter).
void DropDevice(PcRenderContext* context) {
    // Runs after ReleaseDeviceResources and only for a re-creation. The order matters: everything
    // that refers to the device is dropped first, then DeviceState is unbound, and the device
    // pointer is released last.
    JournalStep("reset: device");
    ShutdownImGuiBackend();
    ImageTextureCache::ReleaseAll();
    TextureCache::Clear();
    // The system-memory copies that survive a plain reset were also created by the old device, so
    // here all of the curve textures go.
    PcRenderContext::ReleasePowerCurveTextures(context);
    // These pointers name textures and streams used with the old device. Left in place, they would
    // outlive it and could be taken for what is bound on the new one.
    context->renderMode.currentTexture = nullptr;
    context->renderMode.textureOverride = nullptr;
    context->renderMode.binding.sentStream0 = nullptr;
    context->renderMode.binding.sentStream1 = nullptr;
    // Both record pools start over empty, and a pool that had been disabled takes records again on
    // the new device.
    for (DrawRecordPool* pool : {&context->poolA, &context->poolB}) {
        pool->Recycle();
        pool->disabled = false;
    }
    TextureCache::ReleaseAll();
    DeviceState::UnbindDevice(context->device);
    ReleaseAndClear(context->device);
}

// Steps 13 to 15: a new device on the configured display's adapter, or the existing one reset.
bool BringDeviceBack(PcRenderContext* context, bool recreate) {
    if (recreate) {
        JournalStep("reset: new device");
        const std::uint32_t display = Engine::Config::CurrentVideoSettings().displayId;
        // Starts as a failure code so that a missing Direct3D object takes the same error path as
        // a failed creation.
        HRESULT created = D3DERR_NOTAVAILABLE;
        if (context->direct3d)
            created = CreateDeviceOnDisplay(context->direct3d, display, &context->presentParameters,
                                            &context->device, &context->adapter);
        // Each step runs only if the one before it succeeded: creation, then the state binding,
        // then the texture cache. If creation worked but a later step did not, the log shows
        // E_FAIL (0x80004005), since the creation code itself would read as success.
        bool attached = SUCCEEDED(created) && context->device;
        attached = attached && DeviceState::BindDevice(context->device);
        attached = attached && TextureCache::Attach(context->device);
        if (!attached) {
            Engine::Log::Error(
                Engine::Log::Format("render: could not recreate the device on display %u (0x%08lX)", display,
                                    HresultBits(FAILED(created) ? created : E_FAIL)));
            // Undoes a half-finished attachment. The context is left without a device, so later
            // calls of ResetDevice and CheckDisplay return false at their first check.
            if (context->device) {
                TextureCache::ReleaseAll();
                DeviceState::UnbindDevice(context->device);
                ReleaseAndClear(context->device);
            }
            return false;
        }
    } else {
        JournalStep("reset: reset");
        StateScope scope(context->device);
        // On failure the device pointer stays but its resources are already gone. A later
        // ResetDevice still passes the null check and can go through the whole sequence again.
        if (FAILED(context->device->Reset(&context->presentParameters)))
            return false;
        // Hides the cursor Direct3D draws, then applies the platform layer's current visibility
        // once more, so the reset does not change what the user sees.
        context->device->ShowCursor(FALSE);
        Engine::Platform::SetCursorVisible(Engine::Platform::CursorVisible());
    }
    if (!context->device)
        return false;
    JournalStep("reset: state blocks, shared buffers");
    StateBlockPool::SetDevice(context->device);
    InstancedQuad::Create(context->device);
    return true;
}

// Steps 16 to 31, in the order of the first initialisation.
bool RestoreDeviceResources(PcRenderContext* context, bool recreate, bool debugUiExisted, bool quadExisted) {
    IDirect3DDevice9* device = context->device;
    StateScope scope(device);

    JournalStep("reset: capabilities");
    // Read again because a re-created device may sit on another adapter with other limits; the
    // primitive limit of the merged draws below comes from these values.
    device->GetDeviceCaps(&context->caps);
    if (!PcRenderContext::CheckCapabilities(context)) {
        Engine::Log::Warn("render: D3D9 capability detection failed after reset");
        return false;
    }
    JournalStep("reset: frame target");
    if (!FrameTarget::Create(context->frameTarget, device))
        return false;
    JournalStep("reset: merged draws");
    // A limit of zero would leave the merged draws unable to hold a single primitive, so the
    // restore stops here.
    if (context->caps.MaxPrimitiveCount == 0)
        return false;
    context->mergedDraws.Clear();
    context->mergedDraws.device = device;
    context->mergedDraws.maxPrimitives = context->caps.MaxPrimitiveCount;
    if (!CreateGameRadialBlur(context->radialBlur, device, context->presentParameters.BackBufferWidth,
                              context->presentParameters.BackBufferHeight, Engine::Core::CurrentGame()))
        return false;
    JournalStep("reset: vertex declarations");
    if (!PcRenderContext::CreateVertexDeclarations(context))
        return false;
    JournalStep("reset: shader assembler");
    if (!context->vertexShaders.LoadAssembler(device))
        return false;
    JournalStep("reset: water shader");
    VertexShaderMgr::CreateWaterShader(context);
    JournalStep("reset: pixel-shader profiles");
    // Validation runs only on profiles that were created; either failure ends the restore, because
    // the renderer requires them.
    if (!PixelShaderMgr::CreateProfiles(context) || !PixelShaderMgr::ValidateProfiles(context)) {
        Engine::Log::Error("render: required programmable shader profiles are unavailable after reset");
        return false;
    }
    JournalStep("reset: built-in textures");
    PcRenderContext::CreatePowerCurveTextures(context);
    PcRenderContext::CreatePaletteTexture(context);
    PcRenderContext::CreateNoiseTexture(context);
    JournalStep("reset: shadow maps");
    if (!PcRenderContext::CreateShadowMapTargets(context))
        return false;
    JournalStep("reset: view, projection and buffers");
    PcRenderContext::ResetViewProjection(context);
    PcRenderContext::CreateHeatShimmerBuffers(context);
    PcRenderContext::RestoreBuffers(context);
    JournalStep("reset: post-effect targets");
    // Stays all zero when the back buffer cannot be fetched, and the auxiliary post-effect targets
    // are then skipped instead of being created with no size.
    D3DSURFACE_DESC backBuffer{};
    if (IDirect3DSurface9* surface = nullptr;
        SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface)) && surface) {
        surface->GetDesc(&backBuffer);
        // GetBackBuffer adds a reference. Holding on to it would make the next Reset fail, so it
        // is given back as soon as the description is read.
        surface->Release();
    }
    if (!PcRenderContext::CreatePostFxTargets(context))
        return false;
    // Smart Blur is optional: a null pointer is passed over, but an existing object that cannot
    // initialise fails the restore.
    if (context->smartBlur && !context->smartBlur->Initialize(device)) {
        Engine::Log::Error("render: Smart Blur shader initialization failed after reset");
        return false;
    }
    JournalStep("reset: rift vortex and post-effect chains");
    context->riftVortex.ReleaseDeviceObjects();
    context->riftVortex.SetDevice(device);
    PcRenderContext::CreateBlurChain(context);
    if (backBuffer.Width != 0 && backBuffer.Height != 0)
        PcRenderContext::CreateAuxiliaryPostFxTargets(context, backBuffer, false);
    // The call is made for its effect of filling the slot emptied during the release, and only if
    // a quad buffer existed before. It comes after RestoreBuffers because it depends on the
    // buffers being ready.
    if (quadExisted && context->buffersReady)
        PcRenderContext::QuadIndexBuffer(context);
    context->postFxTargets.created = true;
    JournalStep("reset: default states and gamma");
    // A reset or new device starts with Direct3D's own default states, so the renderer's defaults
    // are sent again after all resources exist.
    PcRenderContext::SetDefaultStates(context);
    UploadGammaRamp(device);
    JournalStep("reset: caches and debug UI");
    // The two branches mirror the two ways down. DropDevice shut the debug UI backend down and
    // emptied the image cache, so both are attached anew; a plain reset only invalidated the UI's
    // device objects, so the backend must still hold this same device.
    if (recreate) {
        if (!ImageTextureCache::Attach(device))
            return false;
        if (debugUiExisted && !InitImGuiBackend(device))
            return false;
    } else if (debugUiExisted) {
        if (ImGuiRenderer::Device() != device || !ImGuiRenderer::CreateDeviceObjects())
            return false;
    }
    return true;
}

} // namespace

// Runs release, optional drop, optional display mode, device and restore in that order, and stops
// at the first failure without rolling back. After false the resources may be partly or wholly
// absent, and after a failed re-creation the device too.
bool PcRenderContext::ResetDevice(PcRenderContext* context, bool recreate, bool applyDisplay) {
    if (!context || !context->device)
        return false;
    // Both facts are noted before anything is released, because the release nulls the quad slot
    // and a re-creation shuts the debug UI down.
    const bool debugUiExisted = DebugUiDevice() != nullptr;
    const bool quadExisted = context->quadIndexBuffer != nullptr;

    if (recreate) {
        JournalStep("reset: movie texture");
        ReleaseMovieTexture();
    }
    // An open scene has to end before the device is reset. It is not reopened here: a caller that
    // wants to draw must begin one, as CheckDisplay does.
    if (context->inScene) {
        JournalStep("reset: end scene");
        context->device->EndScene();
        context->inScene = false;
    }
    ReleaseDeviceResources(context);
    if (recreate)
        DropDevice(context);

    if (applyDisplay) {
        JournalStep("reset: display mode");
        if (!Engine::Platform::ApplyDisplayMode(static_cast<std::int32_t>(context->width),
                                                static_cast<std::int32_t>(context->height)))
            return false;
    }
    if (!BringDeviceBack(context, recreate))
        return false;
    if (!RestoreDeviceResources(context, recreate, debugUiExisted, quadExisted))
        return false;
    Engine::Log::Write(Engine::Log::Info, "Device reset succeeded");
    return true;
}

// Takes the configured video settings over into the context and present parameters, then resets.
// The size and the adapter are checked before the first write, so a bad size or an unknown display
// leaves the context as it was.
bool PcRenderContext::CheckDisplay(PcRenderContext* context) {
    if (!context || !context->device)
        return false;
    const Engine::Config::VideoSettings settings = Engine::Config::CurrentVideoSettings();
    if (settings.width < 1 || settings.height < 1) {
        Engine::Log::Error(Engine::Log::Format("render: invalid configured video dimensions %dx%d",
                                               settings.width, settings.height));
        return false;
    }
    const AdapterMatch match = FindAdapterOfDisplay(context->direct3d, settings.displayId);
    if (!match.found) {
        Engine::Log::Error(Engine::Log::Format("render: display %u has no D3D9 adapter", settings.displayId));
        return false;
    }
    context->width = static_cast<std::uint32_t>(settings.width);
    context->height = static_cast<std::uint32_t>(settings.height);
    // Scales by the longer side: at 1920 x 1080 this is 255 / 1920, about 0.133. The size check
    // above rules out a division by zero.
    context->pixelScale = 255.0f / static_cast<float>(std::max(context->width, context->height));
    UpdateViewFrameSize(context);

    D3DPRESENT_PARAMETERS& parameters = context->presentParameters;
    // Full screen needs display mode 1 and no forced windowing; any other mode number gives a
    // window.
    parameters.Windowed = ForceWindowed() || settings.displayMode != 1 ? TRUE : FALSE;
    parameters.BackBufferWidth = context->width;
    parameters.BackBufferHeight = context->height;
    parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
    // Zero is the value Direct3D 9 requires for a window, and in full screen it selects the
    // default rate.
    parameters.FullScreen_RefreshRateInHz = 0;
    parameters.PresentationInterval =
        settings.vsyncEnabled ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;

    // A Direct3D 9 device is tied to its adapter, so a display on a different adapter needs a new
    // device while the same adapter needs only a reset.
    if (!ResetDevice(context, match.adapter != context->adapter, true)) {
        Engine::Log::Error("render: failed to restore the required device resources after reset");
        return false;
    }
    // Sets the full back buffer and the whole depth range, so the context's copy and the device
    // agree on the new size.
    context->viewport = {0, 0, context->width, context->height, 0.0f, 1.0f};
    context->device->SetViewport(&context->viewport);
    // On failure inScene stays false, as ResetDevice left it, so no later reset ends a scene that
    // never began.
    if (FAILED(context->device->BeginScene()))
        return false;
    context->inScene = true;
    return true;
}

} // namespace vur::render
