// Our Direct3D 9 device: it keeps every state behind its Set and Get calls and every resource in
// memory, refuses what the platform refuses (D3DERR_INVALIDCALL, counted as a fault by the recorder,
// with nothing changed), records its calls when asked and fails chosen ones. A draw is validated and
// counted; the software rasteriser (Rasterizer.h) draws its triangles through the vertex program or the
// fixed-function transform, the clipper and the ps.1.x program or the fixed-function stages, and
// Present shows the back buffer in the device's window through the platform layer. Callers serialise their use of a device (the renderer's device lock).
#pragma once

#include "render/dx9/d3d9/AdapterProfile.h"
#include "render/dx9/d3d9/Buffers.h"
#include "render/dx9/d3d9/CallRecorder.h"
#include "render/dx9/d3d9/PipelineState.h"
#include "render/dx9/d3d9/Shaders.h"
#include "render/dx9/d3d9/StateBlockQuery.h"
#include "render/dx9/d3d9/Texture.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

struct IDirect3D9;

namespace Engine::Render::DX9::D3D9 {

// What the device has done, for tests.
struct DeviceCounters {
    std::uint64_t draws = 0;
    std::uint64_t primitives = 0;
    // Draws that went through the rasteriser; the others are only recorded.
    std::uint64_t rasterised = 0;
    // Of those, the draws whose pixels took the UI's one-pass run (UiSpans.h).
    std::uint64_t onePass = 0;
    std::uint64_t clears = 0;
    std::uint64_t presents = 0;
    std::uint64_t scenes = 0;
    std::uint64_t resets = 0;
};

// How queries answer once scripted (tests): every query issued from now on reads S_FALSE notReadyReads
// times, then its sample count: the next of samples, or otherSamples once they are used up. Unscripted,
// an occlusion query answers at once with the samples its draws passed (OcclusionCount).
struct OcclusionScript {
    unsigned notReadyReads = 0;
    std::deque<DWORD> samples;
    DWORD otherSamples = 0;
};

// The last image Present showed: the back buffer (gamma ramp applied) as A8R8G8B8 rows, top first.
struct PresentedImage {
    UINT width = 0;
    UINT height = 0;
    std::vector<std::uint32_t> pixels;
};

class Rasterizer;
struct DrawInput;

struct DeviceSetup {
    IDirect3D9* direct3d = nullptr;
    UINT adapter = 0;
    HWND focusWindow = nullptr;
    DWORD behaviour = 0;
    AdapterProfile profile;
    std::shared_ptr<CallRecorder> recorder;
};

} // namespace Engine::Render::DX9::D3D9

struct IDirect3DDevice9 : IUnknown {
    HRESULT QueryInterface(REFIID iid, void** object) override;

    HRESULT TestCooperativeLevel();
    HRESULT GetDirect3D(IDirect3D9** direct3d);
    HRESULT GetDeviceCaps(D3DCAPS9* caps);
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters);
    // The display mode of the swap chain's display: the desktop's for a windowed device (the back
    // buffer's size when the display cannot tell), the back buffer's for a fullscreen one.
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode);
    // Shows or hides the device's own cursor; the previous setting.
    BOOL ShowCursor(BOOL show);
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters);
    HRESULT Present(const RECT* source, const RECT* destination, HWND window, const RGNDATA* dirty);
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface);
    void SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp);
    void GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp);

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* shared);
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, HANDLE* shared);
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* shared);
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL discard,
                                      IDirect3DSurface9** surface, HANDLE* shared);
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* shared);
    HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination);
    HRESULT GetRenderTargetData(IDirect3DSurface9* target, IDirect3DSurface9* destination);
    // Whole surfaces only: both rectangles must be null.
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                        const RECT* destinationRect, D3DTEXTUREFILTERTYPE filter);

    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface);
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface);
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface);
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface);
    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil);

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix);
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix);
    HRESULT SetViewport(const D3DVIEWPORT9* viewport);
    HRESULT GetViewport(D3DVIEWPORT9* viewport);
    HRESULT SetScissorRect(const RECT* rect);
    HRESULT GetScissorRect(RECT* rect);
    // The hot path stays inline: a known state stored while nothing is traced or armed.
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
        if (!recorder_->Active() && Engine::Render::DX9::D3D9::KnownRenderState(state)) [[likely]] {
            state_.renderStates[state] = value;
            return D3D_OK;
        }
        return SetRenderStateRecorded(state, value);
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value);
    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** block);

    HRESULT GetTexture(DWORD sampler, IDirect3DBaseTexture9** texture);
    HRESULT SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture);
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value);
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value);
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
    HRESULT ValidateDevice(DWORD* passes);

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount);
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertexCount,
                                 UINT startIndex, UINT primitiveCount);
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride);
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount,
                                   UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                   const void* vertices, UINT stride);

    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration);
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration);
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration);
    HRESULT SetFVF(DWORD fvf);
    HRESULT GetFVF(DWORD* fvf);
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader);
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader);
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader);
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count);
    HRESULT GetVertexShaderConstantF(UINT start, float* data, UINT count);
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride);
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride);
    HRESULT SetStreamSourceFreq(UINT stream, UINT setting);
    HRESULT GetStreamSourceFreq(UINT stream, UINT* setting);
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer);
    HRESULT GetIndices(IDirect3DIndexBuffer9** buffer);
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader);
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader);
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader);
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count);
    HRESULT GetPixelShaderConstantF(UINT start, float* data, UINT count);
    HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query);

    // Layer side: what tests and the device's own objects use.
    explicit IDirect3DDevice9(Engine::Render::DX9::D3D9::DeviceSetup setup);
    // Makes the swap chain for the parameters (which it completes); false leaves the device unusable.
    HRESULT Start(D3DPRESENT_PARAMETERS& parameters);
    Engine::Render::DX9::D3D9::CallRecorder& Recorder() const { return *recorder_; }
    const Engine::Render::DX9::D3D9::PipelineState& State() const { return state_; }
    const Engine::Render::DX9::D3D9::DeviceCounters& Counters() const { return counters_; }
    // Why the last draw that the rasteriser left alone drew nothing; null when there was none.
    const char* LastUnrasterisedReason() const { return hasUnrasterised_ ? lastUnrasterised_.c_str() : nullptr; }
    // Off: the rasteriser draws every pixel through its general passes (tests compare the two).
    void AllowOnePassSpans(bool allow);
    const Engine::Render::DX9::D3D9::PresentedImage& LastPresented() const { return presented_; }
    const D3DGAMMARAMP& CurrentGammaRamp() const { return gamma_; }
    UINT Adapter() const { return setup_.adapter; }
    DWORD Behaviour() const { return setup_.behaviour; }
    // Each TestCooperativeLevel takes the next level and the device follows it (D3DERR_DEVICELOST: lost,
    // D3DERR_DEVICENOTRESET: lost until Reset); once they are used up it reports its current state.
    void ScriptCooperativeLevels(std::vector<HRESULT> levels);
    void ScriptOcclusion(Engine::Render::DX9::D3D9::OcclusionScript script);
    // The layout of the surfaces made from now on.
    void SetSurfaceLayout(Engine::Render::DX9::D3D9::MemoryLayout layout) {
        setup_.profile.surfaceLayout = layout;
    }
    const Engine::Render::DX9::D3D9::AdapterProfile& Profile() const { return setup_.profile; }

    // For the device's objects.
    void HoldInternal();
    void DropInternal();
    void Track(IDirect3DResource9* resource);
    void Untrack(IDirect3DResource9* resource);
    void CountStateBlock(int change) { stateBlocks_ += change; }
    // The scripted answer of a query issued now; false without a script.
    bool TakeScriptedAnswer(unsigned& notReadyReads, DWORD& samples);
    // Occlusion queries between their begin and end: while any is open the rasteriser counts the samples
    // that pass every test, and the count so far.
    void OpenOcclusionQuery(int change);
    std::uint64_t OcclusionCount() const;
    // What a state block captures and applies.
    void CaptureState(Engine::Render::DX9::D3D9::PipelineState& into) const { into = state_; }
    void ApplyState(const Engine::Render::DX9::D3D9::PipelineState& from) { state_ = from; }

private:
    ~IDirect3DDevice9() override;
    void LastReferenceGone() override;
    void Shutdown();
    HRESULT SetRenderStateRecorded(D3DRENDERSTATETYPE state, DWORD value);
    HRESULT Refuse(Engine::Render::DX9::D3D9::Method method, std::string reason) {
        return recorder_->Refuse(method, std::move(reason));
    }
    HRESULT MakeSwapChain(const D3DPRESENT_PARAMETERS& parameters);
    void BindSwapChain();
    // References held on the object (or the object its count goes to) by the device's bindings.
    ULONG BindingReferences(const IUnknown* counted) const;
    std::string ResetBlocker() const;
    // Shader models that do not fit together, or targets of incompatible sizes; empty when none.
    std::string PipelineProblem() const;
    // The pipeline's problems, and a draw outside a scene, without vertex input or with a bad count.
    std::string DrawProblem(UINT primitiveCount, D3DPRIMITIVETYPE type) const;
    std::string StreamProblem(INT baseVertex, UINT minIndex, UINT vertexCount, bool userPointer) const;
    DWORD InstanceCount() const;
    // Hands a validated draw to the rasteriser.
    void Rasterise(const Engine::Render::DX9::D3D9::DrawInput& input);
    // Copies the back buffer into presented_ through the gamma ramp.
    void TakePresentedImage();

    Engine::Render::DX9::D3D9::DeviceSetup setup_;
    std::shared_ptr<Engine::Render::DX9::D3D9::CallRecorder> recorderOwner_;
    Engine::Render::DX9::D3D9::CallRecorder* recorder_;
    Engine::Render::DX9::D3D9::PipelineState state_;
    std::array<Engine::Render::DX9::D3D9::ComRef<IDirect3DSurface9>, 4> renderTargets_;
    Engine::Render::DX9::D3D9::ComRef<IDirect3DSurface9> depthStencil_;
    IDirect3DSurface9* backBuffer_ = nullptr; // owned
    IDirect3DSurface9* autoDepth_ = nullptr;  // owned
    D3DPRESENT_PARAMETERS parameters_{};
    D3DGAMMARAMP gamma_{};
    Engine::Render::DX9::D3D9::DeviceCounters counters_;
    bool inScene_ = false;
    bool cursorShown_ = true;
    HRESULT cooperativeLevel_ = D3D_OK;
    std::deque<HRESULT> scriptedLevels_;
    std::optional<Engine::Render::DX9::D3D9::OcclusionScript> occlusion_;
    int openOcclusionQueries_ = 0;
    std::unordered_set<IDirect3DResource9*> resources_;
    int stateBlocks_ = 0;
    std::atomic<ULONG> internalRefs_{0};
    bool shutDown_ = false;
    std::unique_ptr<Engine::Render::DX9::D3D9::Rasterizer> rasterizer_;
    // Kept as text: a reason may come from a shader that goes before the device is asked.
    std::string lastUnrasterised_ = std::string(255, '\0');
    bool hasUnrasterised_ = false;
    Engine::Render::DX9::D3D9::PresentedImage presented_;
    // The window refused the last Present; the next refusal is not logged again.
    bool presentRefused_ = false;
};
