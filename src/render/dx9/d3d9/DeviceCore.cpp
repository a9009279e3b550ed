// Device lifetime: creation, the swap chain, reference counting, the cooperative level and Reset.
#include "render/dx9/d3d9/Device.h"

#include "core/platform/Displays.h"
#include "render/dx9/d3d9/Direct3DObject.h"
#include "render/dx9/d3d9/Rasterizer.h"

#include <algorithm>

using namespace Engine::Render::DX9::D3D9;

// The initialisers rely on the order of the members: setup_ takes the argument first,
// recorderOwner_ then copies its recorder, and recorder_ is the plain pointer used on every call.
// The reference taken on the interface is given back in the destructor.
IDirect3DDevice9::IDirect3DDevice9(DeviceSetup setup)
    : setup_(std::move(setup)), recorderOwner_(setup_.recorder), recorder_(recorderOwner_.get()),
      rasterizer_(std::make_unique<Rasterizer>()) {
    if (setup_.direct3d)
        setup_.direct3d->AddRef();
    // The identity ramp: multiplying by 257 spreads 8 bits over 16, so 0 stays 0, 128 gives 32896
    // and 255 gives 65535.
    for (int i = 0; i < 256; ++i)
        gamma_.red[i] = gamma_.green[i] = gamma_.blue[i] = static_cast<WORD>(i * 257);
}

IDirect3DDevice9::~IDirect3DDevice9() {
    if (setup_.direct3d)
        setup_.direct3d->Release();
}

HRESULT IDirect3DDevice9::QueryInterface(REFIID iid, void** object) {
    return IUnknown::QueryInterface(iid, object);
}

// Relaxed order is enough to add a reference, since whoever adds one already has a living device.
// The drop needs the stronger order because it may lead to the delete.
void IDirect3DDevice9::HoldInternal() {
    internalRefs_.fetch_add(1, std::memory_order_relaxed);
}

// Reaching zero is not enough to delete: while the device is in use the count may fall to zero and
// rise again. Only after Shutdown has set shutDown_ does the last drop destroy the object, so
// nothing may touch the device after this call.
void IDirect3DDevice9::DropInternal() {
    if (internalRefs_.fetch_sub(1, std::memory_order_acq_rel) == 1 && shutDown_)
        delete this;
}

void IDirect3DDevice9::Track(IDirect3DResource9* resource) {
    resources_.insert(resource);
}

void IDirect3DDevice9::Untrack(IDirect3DResource9* resource) {
    resources_.erase(resource);
}

// The hold around Shutdown keeps the device alive while its bindings are released, because those
// objects may drop their own holds on the way. Without it the delete could happen in the middle of
// Shutdown. If other objects still hold the device, the delete waits for the last of them.
void IDirect3DDevice9::LastReferenceGone() {
    HoldInternal();
    Shutdown();
    DropInternal();
}

void IDirect3DDevice9::Shutdown() {
    // Set before anything is released, so that DropInternal knows the public references are gone.
    shutDown_ = true;
    state_ = PipelineState{};
    for (auto& target : renderTargets_)
        target.Reset();
    depthStencil_.Reset();
    // The member is cleared before Release runs, so nothing reached from the release can see a
    // stale pointer.
    if (backBuffer_)
        std::exchange(backBuffer_, nullptr)->Release();
    if (autoDepth_)
        std::exchange(autoDepth_, nullptr)->Release();
}

namespace {

bool BackBufferFormat(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A2R10G10B10:
        return true;
    default:
        return false;
    }
}

// Checks and completes presentation parameters; the reason they are refused, or empty.
std::string ParameterProblem(D3DPRESENT_PARAMETERS& p, HWND focusWindow, const AdapterProfile& profile) {
    // The checks below also fill in defaults as they go, so a refused record may already be partly
    // changed. A caller that must leave its record alone on failure has to pass a copy, as Reset
    // does.
    if (!p.hDeviceWindow && !focusWindow)
        return "neither a device window nor a focus window";
    // Only a windowed device may leave the format open. A fullscreen one keeps D3DFMT_UNKNOWN and
    // is refused by the next check.
    if (p.BackBufferFormat == D3DFMT_UNKNOWN && p.Windowed)
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (!BackBufferFormat(p.BackBufferFormat))
        return "the back-buffer format cannot be displayed";
    if (p.BackBufferCount > 3)
        return "more than three back buffers";
    if (p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY)
        return "unknown swap effect";
    if (p.EnableAutoDepthStencil &&
        !SupportsFormat(profile, D3DRTYPE_SURFACE, p.AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL))
        return "the automatic depth-stencil format is not a depth format of the adapter";
    // Fullscreen accepts one interval more than windowed: D3DPRESENT_INTERVAL_TWO.
    const UINT interval = p.PresentationInterval;
    if (interval != D3DPRESENT_INTERVAL_DEFAULT && interval != D3DPRESENT_INTERVAL_ONE &&
        interval != D3DPRESENT_INTERVAL_IMMEDIATE && (p.Windowed || interval != D3DPRESENT_INTERVAL_TWO))
        return "unknown presentation interval";
    if (p.Flags & ~D3DPRESENTFLAG_LOCKABLE_BACKBUFFER)
        return "unknown presentation flags";
    if (p.BackBufferCount == 0)
        p.BackBufferCount = 1;
    // A windowed device without a size takes the window's; ours are 640 x 480.
    if (p.Windowed && p.BackBufferWidth == 0)
        p.BackBufferWidth = 640;
    if (p.Windowed && p.BackBufferHeight == 0)
        p.BackBufferHeight = 480;
    // Windowed sizes of zero were filled in above, so a zero here comes from a fullscreen request,
    // which must name its size.
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0 ||
        p.BackBufferWidth > profile.caps.MaxTextureWidth ||
        p.BackBufferHeight > profile.caps.MaxTextureHeight)
        return "the back-buffer size is not possible";
    return {};
}

} // namespace

// Multisampling is answered with D3DERR_NOTAVAILABLE and not counted as a fault, since it is a
// valid request the adapter cannot meet. The other problems go through Refuse with their reason.
HRESULT IDirect3DDevice9::Start(D3DPRESENT_PARAMETERS& parameters) {
    if (parameters.MultiSampleType != D3DMULTISAMPLE_NONE)
        return D3DERR_NOTAVAILABLE;
    std::string problem = ParameterProblem(parameters, setup_.focusWindow, setup_.profile);
    if (!problem.empty())
        return Refuse(Method::CreateDevice, std::move(problem));
    return MakeSwapChain(parameters);
}

// Expects backBuffer_ and autoDepth_ to be null: it overwrites them without releasing what they
// held. It also expects parameters that ParameterProblem has completed, since sizes and formats
// are used as they stand.
HRESULT IDirect3DDevice9::MakeSwapChain(const D3DPRESENT_PARAMETERS& p) {
    parameters_ = p;
    const bool lockable = (p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    const D3DSURFACE_DESC back{p.BackBufferFormat, D3DRTYPE_SURFACE,    D3DUSAGE_RENDERTARGET,
                               D3DPOOL_DEFAULT,    D3DMULTISAMPLE_NONE, 0,
                               p.BackBufferWidth,  p.BackBufferHeight};
    backBuffer_ = new IDirect3DSurface9(this, SurfaceRole::BackBuffer, back, setup_.profile.surfaceLayout,
                                        nullptr, lockable);
    if (p.EnableAutoDepthStencil) {
        const D3DSURFACE_DESC depth{p.AutoDepthStencilFormat, D3DRTYPE_SURFACE,    D3DUSAGE_DEPTHSTENCIL,
                                    D3DPOOL_DEFAULT,          D3DMULTISAMPLE_NONE, 0,
                                    p.BackBufferWidth,        p.BackBufferHeight};
        autoDepth_ = new IDirect3DSurface9(this, SurfaceRole::AutoDepth, depth, setup_.profile.surfaceLayout,
                                           nullptr, false);
    }
    BindSwapChain();
    return D3D_OK;
}

// Brings the pipeline to its defaults for the new surfaces: a viewport over the whole back buffer
// with depth 0 to 1, the back buffer as target 0 and targets 1 to 3 empty. Without an automatic
// depth surface, depthStencil_ becomes null and the default states are told so.
void IDirect3DDevice9::BindSwapChain() {
    const D3DVIEWPORT9 full{0, 0, parameters_.BackBufferWidth, parameters_.BackBufferHeight, 0.0f, 1.0f};
    SetDefaultStates(state_, autoDepth_ != nullptr, full);
    for (auto& target : renderTargets_)
        target.Reset();
    renderTargets_[0] = backBuffer_;
    depthStencil_ = autoDepth_;
}

// Compares count owners rather than the objects themselves, so a bound surface that shares its
// texture's count is credited to the texture. The same object bound in several places counts once
// for each: a texture on two samplers gives 2.
ULONG IDirect3DDevice9::BindingReferences(const IUnknown* counted) const {
    ULONG references = 0;
    auto count = [&](const auto& ref) {
        if (ref && ref->CountOwner() == counted)
            ++references;
    };
    for (const auto& target : renderTargets_)
        count(target);
    count(depthStencil_);
    for (const auto& texture : state_.textures)
        count(texture);
    for (const auto& stream : state_.streams)
        count(stream.buffer);
    count(state_.indices);
    return references;
}

// Separates references held by the device's own bindings, which Reset drops by itself, from those
// held outside, which would keep old resources alive. The first blocker found is returned, and an
// empty string means Reset may go on.
std::string IDirect3DDevice9::ResetBlocker() const {
    if (stateBlocks_ > 0)
        return "a state block is still alive";
    // A default-pool buffer bound to one stream may have one reference; a second one belongs to
    // someone else and blocks the Reset.
    for (IDirect3DResource9* resource : resources_)
        if (resource->Pool() == D3DPOOL_DEFAULT &&
            resource->References() > BindingReferences(resource->CountOwner()))
            return "a D3DPOOL_DEFAULT resource is still held";
    // The extra 1 is the device's owning pointer. A back buffer bound only as target 0 may
    // therefore have 2 references, and a third blocks.
    for (IDirect3DSurface9* own : {backBuffer_, autoDepth_})
        if (own && own->References() > 1 + BindingReferences(own))
            return own == backBuffer_ ? "a reference to the back buffer is still held"
                                      : "a reference to the automatic depth-stencil surface is still held";
    return {};
}

HRESULT IDirect3DDevice9::TestCooperativeLevel() {
    return Invoke(
        *recorder_, Method::TestCooperativeLevel, [&] { return Args(); },
        [&] {
            // A scripted level becomes the device's state and stays after the script runs out.
            // With D3DERR_DEVICELOST then D3DERR_DEVICENOTRESET scripted, the third call still
            // answers D3DERR_DEVICENOTRESET unless a Reset succeeded in between.
            if (!scriptedLevels_.empty()) {
                cooperativeLevel_ = scriptedLevels_.front();
                scriptedLevels_.pop_front();
            }
            return cooperativeLevel_;
        });
}

// Replaces what is left of an earlier script; the current level changes only at the next
// TestCooperativeLevel.
void IDirect3DDevice9::ScriptCooperativeLevels(std::vector<HRESULT> levels) {
    scriptedLevels_.assign(levels.begin(), levels.end());
}

void IDirect3DDevice9::ScriptOcclusion(OcclusionScript script) {
    occlusion_ = std::move(script);
}

// Each call uses up one entry of samples, while notReadyReads is the same for all. With samples 5
// and 9 and otherSamples 0, the answers are 5, 9, 0, 0 and so on. Without a script both outputs
// are left untouched.
bool IDirect3DDevice9::TakeScriptedAnswer(unsigned& notReadyReads, DWORD& samples) {
    if (!occlusion_)
        return false;
    notReadyReads = occlusion_->notReadyReads;
    if (!occlusion_->samples.empty()) {
        samples = occlusion_->samples.front();
        occlusion_->samples.pop_front();
    } else
        samples = occlusion_->otherSamples;
    return true;
}

// Open queries are counted, not flagged, so closing one of two overlapping queries leaves the
// sample counting on for the other.
void IDirect3DDevice9::OpenOcclusionQuery(int change) {
    openOcclusionQueries_ += change;
    rasterizer_->CountSamples(openOcclusionQueries_ > 0);
}

std::uint64_t IDirect3DDevice9::OcclusionCount() const {
    return rasterizer_->SamplesPassed();
}

// Every check comes before the first release, so a refused or failed Reset leaves the device and
// the caller's parameters as they were. After that the old bindings and surfaces go, a new swap
// chain is made and the default states are set. The gamma ramp and the cursor setting are kept.
HRESULT IDirect3DDevice9::Reset(D3DPRESENT_PARAMETERS* parameters) {
    return Invoke(
        *recorder_, Method::Reset, [&] { return Args(parameters); },
        [&]() -> HRESULT {
            if (!parameters)
                return Refuse(Method::Reset, "no presentation parameters");
            // A lost device cannot be reset yet: its level must first move on to
            // D3DERR_DEVICENOTRESET. This is an expected answer, so no fault is counted.
            if (cooperativeLevel_ == D3DERR_DEVICELOST)
                return D3DERR_DEVICELOST;
            if (parameters->MultiSampleType != D3DMULTISAMPLE_NONE)
                return D3DERR_NOTAVAILABLE;
            std::string blocker = ResetBlocker();
            if (!blocker.empty())
                return Refuse(Method::Reset, std::move(blocker));
            // ParameterProblem writes defaults into its argument, so it works on a copy that
            // reaches the caller only once it is accepted.
            D3DPRESENT_PARAMETERS checked = *parameters;
            std::string problem = ParameterProblem(checked, setup_.focusWindow, setup_.profile);
            if (!problem.empty())
                return Refuse(Method::Reset, std::move(problem));
            *parameters = checked;
            // The bindings and owned surfaces must go before MakeSwapChain, which would otherwise
            // overwrite the owning pointers and leak the surfaces.
            state_ = PipelineState{};
            for (auto& target : renderTargets_)
                target.Reset();
            depthStencil_.Reset();
            if (backBuffer_)
                std::exchange(backBuffer_, nullptr)->Release();
            if (autoDepth_)
                std::exchange(autoDepth_, nullptr)->Release();
            MakeSwapChain(checked);
            // Ends the not-reset state. Scripted levels still waiting are kept, and the next
            // TestCooperativeLevel takes the first of them.
            cooperativeLevel_ = D3D_OK;
            inScene_ = false;
            ++counters_.resets;
            return D3D_OK;
        });
}

// The surface comes with a reference that the caller must release; while it is held, ResetBlocker
// refuses a Reset.
HRESULT IDirect3DDevice9::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                                        IDirect3DSurface9** surface) {
    return Invoke(
        *recorder_, Method::GetBackBuffer, [&] { return Args(swapChain, index, type, surface); },
        [&] {
            if (swapChain != 0 || index >= parameters_.BackBufferCount || type != D3DBACKBUFFER_TYPE_MONO ||
                !surface)
                return Refuse(Method::GetBackBuffer, "no such back buffer, or no surface pointer");
            // Every back buffer of the chain is the one surface: nothing is ever displayed.
            *surface = backBuffer_;
            backBuffer_->AddRef();
            return D3D_OK;
        });
}

// Does not go through Invoke, so a successful call is neither traced nor open to an armed failure.
// The caller owns the reference added here.
HRESULT IDirect3DDevice9::GetDirect3D(IDirect3D9** direct3d) {
    if (!direct3d || !setup_.direct3d)
        return Refuse(Method::GetDirect3D, "no interface pointer");
    *direct3d = setup_.direct3d;
    setup_.direct3d->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetDeviceCaps(D3DCAPS9* caps) {
    return Invoke(
        *recorder_, Method::GetDeviceCaps, [&] { return Args(caps); },
        [&] {
            if (!caps)
                return Refuse(Method::GetDeviceCaps, "no capabilities record");
            *caps = setup_.profile.caps;
            // The profile's ordinals are replaced by the device's own adapter, which is thereby
            // reported as its own master.
            caps->AdapterOrdinal = setup_.adapter;
            caps->MasterAdapterOrdinal = setup_.adapter;
            return D3D_OK;
        });
}

HRESULT IDirect3DDevice9::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) {
    return Invoke(
        *recorder_, Method::GetCreationParameters, [&] { return Args(parameters); },
        [&] {
            if (!parameters)
                return Refuse(Method::GetCreationParameters, "no parameters record");
            *parameters = D3DDEVICE_CREATION_PARAMETERS{setup_.adapter, D3DDEVTYPE_HAL, setup_.focusWindow,
                                                        setup_.behaviour};
            return D3D_OK;
        });
}

// Starts from the back buffer's mode, which is the full answer for a fullscreen device, and
// replaces it with the desktop's for a windowed one. A 640 x 480 window on a 1920 x 1080 desktop
// at 60 Hz reports 1920 x 1080 at 60; if the display cannot be asked, it reports 640 x 480 with a
// refresh rate of 0.
HRESULT IDirect3DDevice9::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
    return Invoke(
        *recorder_, Method::GetDisplayMode, [&] { return Args(swapChain, mode); },
        [&] {
            if (swapChain != 0 || !mode)
                return Refuse(Method::GetDisplayMode, "no such swap chain, or no mode record");
            *mode = D3DDISPLAYMODE{parameters_.BackBufferWidth, parameters_.BackBufferHeight,
                                   parameters_.FullScreen_RefreshRateInHz, parameters_.BackBufferFormat};
            Engine::Platform::DisplayMode desktop;
            if (parameters_.Windowed) {
                mode->Format = D3DFMT_X8R8G8B8;
                mode->RefreshRate = 0;
                const std::uint32_t display =
                    setup_.direct3d ? setup_.direct3d->DisplayOfAdapter(setup_.adapter) : 0;
                if (display != 0 && Engine::Platform::GetDesktopMode(display, desktop) && desktop.width > 0 &&
                    desktop.height > 0) {
                    mode->Width = static_cast<UINT>(desktop.width);
                    mode->Height = static_cast<UINT>(desktop.height);
                    // Clamped before the conversion, as a negative rate would turn into a huge
                    // unsigned one.
                    mode->RefreshRate = static_cast<UINT>(std::max(desktop.refreshRate, 0));
                }
            }
            return D3D_OK;
        });
}

// Any nonzero value shows the cursor. The call bypasses the recorder, as it has no failure to
// report.
BOOL IDirect3DDevice9::ShowCursor(BOOL show) {
    const BOOL previous = cursorShown_ ? TRUE : FALSE;
    cursorShown_ = show != FALSE;
    return previous;
}

// The method returns nothing, so the result is dropped. A refused call or an armed failure shows
// only in the recorder and in the ramp staying as it was.
void IDirect3DDevice9::SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) {
    const HRESULT result = Invoke(
        *recorder_, Method::SetGammaRamp, [&] { return Args(swapChain, flags, ramp); },
        [&] {
            if (swapChain != 0 || !ramp || flags > D3DSGR_CALIBRATE)
                return Refuse(Method::SetGammaRamp, "no such swap chain, no ramp or unknown flags");
            gamma_ = *ramp;
            return D3D_OK;
        });
    (void)result;
}

// On a refusal or an armed failure the caller's ramp is not written, so its old contents remain.
void IDirect3DDevice9::GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp) {
    const HRESULT result = Invoke(
        *recorder_, Method::GetGammaRamp, [&] { return Args(swapChain, ramp); },
        [&] {
            if (swapChain != 0 || !ramp)
                return Refuse(Method::GetGammaRamp, "no such swap chain, or no ramp");
            *ramp = gamma_;
            return D3D_OK;
        });
    (void)result;
}
