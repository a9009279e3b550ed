/*
 * Brings up the Direct3D 9 device for the main window and puts it into a known starting state.
 * PcRenderContext::CreateDevice drives the sequence: presentation parameters from the video
 * settings, a device on the adapter of the chosen display, the state layer and caches that work on
 * it, the capability checks, the frame target, and at the end an open scene with default states.
 * Later steps read context fields that earlier ones filled, so the order matters. A required step
 * that fails ends the sequence with false.
 */
#include "render/dx9/device/DeviceCreation.h"

#include "core/AppState.h"
#include "core/Files.h"
#include "core/Log.h"
#include "core/Window.h"
#include "core/config/VideoSettings.h"
#include "core/platform/Mouse.h"
#include "core/platform/NativeHandles.h"
#include "render/dx9/Direct3D9.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/StateBlockPool.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/resources/TextureCache.h"
#include "render/dx9/screen/RadialBlur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Engine::Render::DX9 {
namespace {

// Render states travel as 32-bit integers, so a float state is passed as its bit pattern, not
// converted: 1.0f becomes 0x3F800000, whereas a cast would give 1.
std::uint32_t FloatBits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

// Callers must test found, because the empty result also carries adapter 0, which is a valid
// adapter number.
AdapterMatch FindAdapterOfDisplay(IDirect3D9* direct3d, std::uint32_t displayId) {
    void* monitor = Platform::DisplayMonitor(displayId);
    if (!direct3d || !monitor)
        return {};
    for (UINT adapter = 0; adapter < direct3d->GetAdapterCount(); ++adapter)
        if (direct3d->GetAdapterMonitor(adapter) == static_cast<HMONITOR>(monitor))
            return {adapter, true};
    return {};
}

// Writes *adapter only on success. CreateDevice may adjust *parameters, so callers should read the
// back buffer size from there afterwards.
HRESULT CreateDeviceOnDisplay(IDirect3D9* direct3d, std::uint32_t displayId,
                              D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device,
                              std::uint32_t* adapter) {
    const AdapterMatch match = FindAdapterOfDisplay(direct3d, displayId);
    if (!match.found)
        return D3DERR_NOTAVAILABLE;
    // Hardware vertex processing is required, with no software fallback. The multithreaded flag
    // makes Direct3D guard its own calls, and FPU_PRESERVE keeps the thread's floating-point
    // precision, which Direct3D 9 would otherwise lower to single.
    const HRESULT result = direct3d->CreateDevice(match.adapter, D3DDEVTYPE_HAL, parameters->hDeviceWindow,
                                                  D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                                      D3DCREATE_MULTITHREADED | D3DCREATE_FPU_PRESERVE,
                                                  parameters, device);
    if (FAILED(result))
        return result;
    // A success code with no device still counts as a failure, since the next lines dereference
    // the pointer.
    if (!*device)
        return E_FAIL;
    *adapter = match.adapter;
    (*device)->ShowCursor(FALSE);
    // Applies the current cursor visibility once more after the device's own cursor has been
    // hidden, so the platform's setting stands.
    Platform::SetCursorVisible(Platform::CursorVisible());
    return result;
}

D3DPRESENT_PARAMETERS PresentationParameters(std::uint32_t width, std::uint32_t height, HWND window) {
    const Config::VideoSettings settings = Config::CurrentVideoSettings();
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
    parameters.MultiSampleQuality = 0;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = window;
    // The condition groups as (mode is not 1, or windowed is forced). Only display mode 1 without
    // the override gives fullscreen; CreateDevice clears the override first, so there the setting
    // alone decides.
    parameters.Windowed = settings.displayMode != 1 || ForceWindowed() ? TRUE : FALSE;
    // The device creates a D24S8 depth-stencil surface along with the back buffer and binds it.
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    parameters.Flags = 0;
    // Zero is the one value Direct3D accepts for a windowed device; in fullscreen it selects the
    // default rate.
    parameters.FullScreen_RefreshRateInHz = 0;
    parameters.PresentationInterval =
        settings.vsyncEnabled ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
    return parameters;
}

// The division rounds down: 96 constants give 49 / 3 = 16 matrices, while 256 give 209 / 3 = 69,
// which is capped to 63. The count must be at least 47, or the unsigned subtraction wraps;
// CheckCapabilities turns away anything below 96 before it calls this.
std::uint32_t SkinningMatrixLimit(std::uint32_t vertexShaderConstants) {
    return std::min<std::uint32_t>((vertexShaderConstants - 47) / 3, 63);
}

float PointSizeLimit(float maxPointSize) {
    // Written as a negated comparison so that NaN gives 0 as well as zero and negative sizes. A
    // size of 63.7 ends as 63, and 0.5 ends as 0.
    if (!(maxPointSize > 0.0f))
        return 0.0f;
    if (maxPointSize >= 100.0f)
        return 100.0f;
    return std::trunc(maxPointSize);
}

} // namespace Engine::Render::DX9

namespace vur::render {

using namespace Engine::Render::DX9;

// Expects width and height to be set in the context, as they size the back buffer.
bool PcRenderContext::CreateDevice(PcRenderContext* context) {
    void* window = Engine::Platform::NativeWindowHandle(Engine::Platform::MainWindow());
    if (!window)
        return false;
    // Must come before PresentationParameters, which reads the flag.
    ForceWindowed() = false;
    context->presentParameters =
        PresentationParameters(context->width, context->height, static_cast<HWND>(window));
    context->direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!context->direct3d)
        return false;

    const Engine::Config::VideoSettings settings = Engine::Config::CurrentVideoSettings();
    const HRESULT created =
        CreateDeviceOnDisplay(context->direct3d, settings.displayId, &context->presentParameters,
                              &context->device, &context->adapter);
    if (FAILED(created)) {
        Engine::Log::Error(Engine::Log::Format("render: could not create D3D9 device on display %u (0x%08lX)",
                                               settings.displayId, HresultBits(created)));
        return false;
    }
    // Comes before any state is set through DeviceState, which mirrors only the bound device. It
    // returns false if another device is still bound.
    if (!DeviceState::BindDevice(context->device))
        return false;
    if (!TextureCache::Attach(context->device))
        return false;
    StateBlockPool::SetDevice(context->device);
    // The shared declarations and buffers of the mesh cache come with the mesh cache.
    context->vertexShaders.cachePath = Engine::Files::ResolvePath("cache/dx9/vertex-shaders.bin").string();
    // The checks below read the stored caps, as do the primitive limit and the point size, so they
    // are fetched first.
    context->device->GetDeviceCaps(&context->caps);
    Engine::Log::InfoFormatted(
        "render: D3D9 device up - %ux%u %s, display=%u, adapter=%u",
        context->presentParameters.BackBufferWidth, context->presentParameters.BackBufferHeight,
        settings.displayMode == 1 ? "fullscreen" : "windowed", settings.displayId, context->adapter);
    if (!CheckCapabilities(context) || !FrameTarget::Create(context->frameTarget, context->device))
        return false;
    // A zero limit would leave the merged draws with no room for a single primitive.
    if (context->caps.MaxPrimitiveCount == 0)
        return false;
    context->mergedDraws.Clear();
    context->mergedDraws.device = context->device;
    context->mergedDraws.maxPrimitives = context->caps.MaxPrimitiveCount;
    if (!CreateGameRadialBlur(context->radialBlur, context->device, context->presentParameters.BackBufferWidth,
                              context->presentParameters.BackBufferHeight, Engine::Core::CurrentGame()))
        return false;
    // The shared dynamic vertex buffer comes with its feature.
    UploadGammaRamp(context->device);
    // The scene stays open when this returns, and inScene records that for whoever ends it.
    context->device->BeginScene();
    context->inScene = true;
    // Runs last because it rebinds the frame target created above and uses the point size that
    // CheckCapabilities stored.
    SetDefaultStates(context);
    return true;
}

// Besides testing, it fills in the shadow map mode, the point size and the skinning limit. It
// needs caps to be filled.
bool PcRenderContext::CheckCapabilities(PcRenderContext* context) {
    if (!context->direct3d || !context->device)
        return false;
    const D3DCAPS9& caps = context->caps;
    if (caps.VertexShaderVersion < D3DVS_VERSION(1, 1) || caps.PixelShaderVersion < D3DPS_VERSION(2, 0)) {
        Engine::Log::Error("render: vertex shader 1.1 and pixel shader 2.0 support are required");
        return false;
    }
    IDirect3D9* d3d = context->direct3d;
    const UINT adapter = caps.AdapterOrdinal;
    D3DADAPTER_IDENTIFIER9 identifier{};
    // Depth textures are used for one adapter vendor only, and need D16 both as a depth-stencil
    // texture and as a match for an R5G6B5 color target. The vendor is read only after the
    // identifier call succeeded, thanks to the short circuit.
    const bool depthTextures =
        SUCCEEDED(d3d->GetAdapterIdentifier(adapter, 0, &identifier)) && identifier.VendorId == 0x10DE &&
        SUCCEEDED(d3d->CheckDeviceFormat(adapter, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                         D3DRTYPE_TEXTURE, D3DFMT_D16)) &&
        SUCCEEDED(
            d3d->CheckDepthStencilMatch(adapter, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_D16));
    context->shadowMaps.depthTextureMode = depthTextures;
    // The alternative keeps depth in an R16F color target, with a plain D16 surface for the depth
    // test. It matters only when depth textures are unavailable, since those win if both work.
    const bool r16f =
        SUCCEEDED(d3d->CheckDeviceFormat(adapter, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                         D3DRTYPE_TEXTURE, D3DFMT_R16F)) &&
        SUCCEEDED(d3d->CheckDeviceFormat(adapter, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                         D3DRTYPE_SURFACE, D3DFMT_D16)) &&
        SUCCEEDED(
            d3d->CheckDepthStencilMatch(adapter, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R16F, D3DFMT_D16));
    if (!depthTextures && !r16f) {
        Engine::Log::Error(
            "render: D16 comparison textures or R16F shadow targets with D16 depth are required");
        return false;
    }
    Engine::Log::InfoFormatted("render: shadow maps use %s", depthTextures ? "D16 comparison" : "R16F");
    context->maxPointSize = caps.MaxPointSize;
    // This check has to precede SkinningMatrixLimit; the minimum of 96 leaves room for 16
    // matrices.
    if (caps.MaxVertexShaderConst < 96) {
        Engine::Log::Error("render: at least 96 vertex shader constants are required");
        return false;
    }
    context->skinningMatrixLimit = SkinningMatrixLimit(caps.MaxVertexShaderConst);
    return true;
}

// Sets states through DeviceState so that its cache agrees with the device from the start.
void PcRenderContext::SetDefaultStates(PcRenderContext* context) {
    IDirect3DDevice9* device = context->device;
    const std::pair<D3DRENDERSTATETYPE, std::uint32_t> states[] = {
        {D3DRS_LIGHTING, FALSE},
        {D3DRS_DITHERENABLE, TRUE},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_SLOPESCALEDEPTHBIAS, FloatBits(0.0f)},
        {D3DRS_DEPTHBIAS, FloatBits(0.0f)},
        {D3DRS_SEPARATEALPHABLENDENABLE, FALSE},
        {D3DRS_FOGSTART, FloatBits(0.0f)},
        {D3DRS_FOGEND, FloatBits(1.0f)},
        {D3DRS_FOGTABLEMODE, D3DFOG_NONE},
        {D3DRS_CULLMODE, D3DCULL_NONE},
    };
    for (const auto& [state, value] : states)
        DeviceState::SetRenderState(device, state, value);
    DeviceState::SetSamplerState(device, 0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    // Texture times vertex color, doubled: a vertex color of 0.5 leaves the texture unchanged, and
    // higher values brighten it. Alpha is multiplied without doubling.
    DeviceState::SetTextureStageState(device, 0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // Disabling the color operation of stage 1 ends the fixed-function cascade after stage 0.
    DeviceState::SetTextureStageState(device, 1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    const float c20[4] = {0.0f, 1.0f, 0.5f, 2.0f};
    DeviceState::SetVertexShaderConstantF(device, 20, c20, 1);
    // A 4x4 matrix takes four registers, so this fills c12 to c15.
    DeviceState::SetVertexShaderConstantF(device, 12, &context->identity[0][0], 4);
    // Direct3D 9 resets the viewport whenever render target 0 is set, so the viewport is set after
    // the rebind.
    FrameTarget::Rebind(context->frameTarget);
    context->viewport = {
        0,    0,   context->presentParameters.BackBufferWidth, context->presentParameters.BackBufferHeight,
        0.0f, 1.0f};
    device->SetViewport(&context->viewport);
    DeviceState::SetRenderState(device, D3DRS_POINTSPRITEENABLE, TRUE);
    DeviceState::SetRenderState(device, D3DRS_POINTSIZE_MIN, FloatBits(0.0f));
    // A device that reports 8192 gets a maximum of 100 here.
    DeviceState::SetRenderState(device, D3DRS_POINTSIZE_MAX,
                                FloatBits(PointSizeLimit(context->maxPointSize)));
}

} // namespace vur::render
