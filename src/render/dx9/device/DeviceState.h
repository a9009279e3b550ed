// The one door to the Direct3D 9 device: a process-wide recursive lock, a cache of the last value sent for
// every state, binding, transform and shader constant (a call with the value already set goes nowhere),
// and, inside a deferring frame, texture, texture-stage and pixel-shader changes held back until the next
// draw or render-target change. Only the bound device is cached; any other device is passed through.
#pragma once

#include "render/dx9/d3d9/D3D9.h"

#include <cstdint>
#include <mutex>

namespace Engine::Render::DX9 {

struct StreamBinding {
    IDirect3DVertexBuffer9* buffer = nullptr;
    std::uint32_t offset = 0;
    std::uint32_t stride = 0;
};

struct VertexInput {
    // 0 declaration, 1 FVF, 2 declaration with the FVF cleared.
    std::uint32_t kind = 0;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    std::uint32_t fvf = 0;
};

struct VertexBinding {
    StreamBinding stream0;
    StreamBinding stream1;
    IDirect3DVertexDeclaration9* declaration = nullptr;
};

// Locks the device lock unless this thread is inside a frame or state scope (which holds it already).
class DeviceLock {
public:
    DeviceLock() { Acquire(); }
    ~DeviceLock() { Release(); }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
    void Acquire();
    void Release();

private:
    std::recursive_mutex* mutex_ = nullptr;
    bool owns_ = false;
};

// Holds the lock for a run of calls; a deferring scope defers texture, stage and pixel-shader changes and
// its outermost exit flushes and drops them.
class FrameScope {
public:
    explicit FrameScope(bool defer);
    ~FrameScope() { Leave(); }
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;
    void Leave();

private:
    DeviceLock lock_;
    bool defer_ = false;
    bool left_ = false;
};

// For code that drives the device directly: pending changes are flushed on entry and the cache forgets
// everything on entry and exit; inside, every cached call goes to the device.
class StateScope {
public:
    explicit StateScope(IDirect3DDevice9* device) { Enter(device); }
    ~StateScope() { Leave(); }
    StateScope(const StateScope&) = delete;
    StateScope& operator=(const StateScope&) = delete;
    void Enter(IDirect3DDevice9* device);
    void Leave();

private:
    DeviceLock lock_;
    IDirect3DDevice9* device_ = nullptr;
    bool entered_ = false;
};

// An HRESULT as the unsigned number the log prints with "0x%08lX".
inline unsigned long HresultBits(HRESULT result) {
    return static_cast<std::uint32_t>(result);
}

namespace DeviceState {

// The mapping of sampler numbers to cache slots: 0-15, 256 to 16, 257-260 to 17-20; -1 for no slot.
int SamplerSlot(std::uint32_t sampler);
std::uint32_t SlotSampler(int slot);

bool BindDevice(IDirect3DDevice9* device);
void UnbindDevice(IDirect3DDevice9* device);
IDirect3DDevice9* BoundDevice();
void InvalidateAll();
std::uint64_t Epoch();
// Tests: the epoch just below a wrap.
void SetEpochForTesting(std::uint64_t epoch);
void ResetPending();
HRESULT FlushPending(IDirect3DDevice9* device);
HRESULT FlushPendingLocked();
// True while something waits for the next flush.
bool AnyPending();
// The depths of this thread (bypass, defer, frame lock).
int BypassDepth();
int DeferDepth();
int FrameLockDepth();

HRESULT SetRenderState(IDirect3DDevice9* device, D3DRENDERSTATETYPE state, std::uint32_t value);
HRESULT SetSamplerState(IDirect3DDevice9* device, std::uint32_t sampler, D3DSAMPLERSTATETYPE type,
                        std::uint32_t value);
HRESULT SetTextureStageState(IDirect3DDevice9* device, std::uint32_t stage, D3DTEXTURESTAGESTATETYPE type,
                             std::uint32_t value);
HRESULT SetTexture(IDirect3DDevice9* device, std::uint32_t sampler, IDirect3DBaseTexture9* texture);
HRESULT SetVertexShader(IDirect3DDevice9* device, IDirect3DVertexShader9* shader);
HRESULT SetPixelShader(IDirect3DDevice9* device, IDirect3DPixelShader9* shader);
// The caller holds the lock.
HRESULT SetStreamSource(IDirect3DDevice9* device, std::uint32_t stream, const StreamBinding& binding);
HRESULT SetStreamSourceLocked(IDirect3DDevice9* device, std::uint32_t stream, IDirect3DVertexBuffer9* buffer,
                              std::uint32_t offset, std::uint32_t stride);
HRESULT SetStreamSourceFreq(IDirect3DDevice9* device, std::uint32_t stream, std::uint32_t setting);
HRESULT SetIndices(IDirect3DDevice9* device, IDirect3DIndexBuffer9* buffer);
// The caller holds the lock.
HRESULT SetVertexInput(IDirect3DDevice9* device, const VertexInput& input);
HRESULT SetVertexDeclaration(IDirect3DDevice9* device, IDirect3DVertexDeclaration9* declaration);
HRESULT SetFVF(IDirect3DDevice9* device, std::uint32_t fvf);
HRESULT SetTransform(IDirect3DDevice9* device, D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix);
HRESULT SetVertexShaderConstantF(IDirect3DDevice9* device, std::uint32_t start, const float* data,
                                 std::uint32_t count);
HRESULT SetPixelShaderConstantF(IDirect3DDevice9* device, std::uint32_t start, const float* data,
                                std::uint32_t count);
HRESULT SetVertexBinding(IDirect3DDevice9* device, const VertexBinding& binding);

HRESULT DrawIndexedTriangles(IDirect3DDevice9* device, std::int32_t baseVertexIndex,
                             std::uint32_t minVertexIndex, std::uint32_t numVertices,
                             std::uint32_t startIndex, std::uint32_t primitiveCount);
HRESULT DrawPrimitiveUP(IDirect3DDevice9* device, D3DPRIMITIVETYPE type, std::uint32_t primitiveCount,
                        const void* vertices, std::uint32_t stride);
HRESULT DrawIndexedTrianglesUP(IDirect3DDevice9* device, std::uint32_t numVertices,
                               std::uint32_t primitiveCount, const std::uint16_t* indices,
                               const void* vertices, std::uint32_t stride);
HRESULT SetRenderTarget0(IDirect3DDevice9* device, IDirect3DSurface9* surface);
HRESULT SetDepthStencilSurface(IDirect3DDevice9* device, IDirect3DSurface9* surface);
HRESULT StretchRect(IDirect3DDevice9* device, IDirect3DSurface9* source, IDirect3DSurface9* destination);

// The stream-0 entry (and with indices also the index buffer) of the bound device becomes stale: the
// device unbinds them after a draw from user memory.
void MarkUserDrawStale(IDirect3DDevice9* device, bool indices);

} // namespace DeviceState

} // namespace Engine::Render::DX9
