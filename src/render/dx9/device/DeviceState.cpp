/*
 * Sits between the renderer and the Direct3D 9 device, dropping state changes the device already
 * has. Setters compare a value with a cached copy stamped with an epoch, and call the device only
 * when the value differs or the stamp is old; raising the epoch makes the whole cache stale at
 * once. Inside a deferring FrameScope, texture, stage-state and pixel-shader sets are only
 * recorded, and FlushPending sends them before a draw, a target change or the end of the scope. A
 * StateScope turns caching and deferral off for its thread. One process-wide layer behind a
 * recursive mutex serves one bound device; other devices are passed straight through.
 */
#include "render/dx9/device/DeviceState.h"

#include <array>
#include <cstring>

namespace Engine::Render::DX9 {
namespace {

// 16 pixel samplers plus the displacement-map sampler and four vertex samplers; SamplerSlot does
// the mapping.
constexpr int SlotCount = 21;
constexpr int StageCount = 8;
// Large enough for the Direct3D enumeration values to index the arrays directly, with the low
// unused values left empty.
constexpr int StageTypes = 33;
constexpr int SamplerTypes = 14;
constexpr int ConstantRegisters = 256;

// An entry counts as known only while its epoch equals the layer's. Zero means unknown, because a
// bound layer starts at epoch 1 and InvalidateAll steps over 0.
template <class T> struct Entry {
    T value{};
    std::uint64_t epoch = 0;
};

struct Matrix {
    std::uint8_t bytes[64] = {};
};

// Mirrors what the device was last given. Object pointers are kept without a reference and
// compared by address.
struct Cache {
    std::array<Entry<std::uint32_t>, 256> renderStates;
    std::array<std::array<Entry<std::uint32_t>, SamplerTypes>, SlotCount> samplerStates;
    std::array<std::array<Entry<std::uint32_t>, StageTypes>, StageCount> stageStates;
    std::array<Entry<IDirect3DBaseTexture9*>, SlotCount> textures;
    Entry<IDirect3DVertexShader9*> vertexShader;
    Entry<IDirect3DPixelShader9*> pixelShader;
    std::array<Entry<StreamBinding>, 16> streams;
    std::array<Entry<std::uint32_t>, 16> frequencies;
    Entry<IDirect3DIndexBuffer9*> indices;
    Entry<VertexInput> input;
    std::array<Entry<Matrix>, 3> transforms;
    // Values and epochs of the constants are kept apart, so a run of registers lies contiguous in
    // memory and can be compared or copied in one go.
    std::array<std::array<float, 4>, ConstantRegisters> vsConstants{};
    std::array<std::uint64_t, ConstantRegisters> vsEpochs{};
    std::array<std::array<float, 4>, ConstantRegisters> psConstants{};
    std::array<std::uint64_t, ConstantRegisters> psEpochs{};
};

template <class T> struct Pending {
    T value{};
    bool pending = false;
};

// Pending means the value still has to reach the device; queued means the queue already lists this
// record. A record can stop being pending while it stays queued, and become pending again without
// a second queue item.
struct StagePending {
    std::uint32_t value = 0;
    bool pending = false;
    bool queued = false;
};

struct QueueItem {
    std::uint16_t stage = 0;
    std::uint16_t type = 0;
};

struct Layer {
    std::recursive_mutex mutex;
    IDirect3DDevice9* bound = nullptr;
    std::uint64_t epoch = 0;
    Cache cache;
    std::array<Pending<IDirect3DBaseTexture9*>, SlotCount> pendingTextures;
    // Holds a reference to each pending texture, so one that its owner releases between the set
    // and the flush is still alive when it is sent. heldShader does the same for the pixel shader.
    std::array<IDirect3DBaseTexture9*, SlotCount> heldTextures{};
    Pending<IDirect3DPixelShader9*> pendingShader;
    IDirect3DPixelShader9* heldShader = nullptr;
    std::array<std::array<StagePending, StageTypes>, StageCount> pendingStages;
    // The queued flag admits each stage and type pair once, so 8 * 33 = 264 items is the most it
    // can ever need.
    std::array<QueueItem, StageCount * StageTypes> queue{};
    int queueLength = 0;
    bool anyPending = false;
};

Layer& State() {
    static Layer* layer = new Layer; // lives to the end of the process: exit handlers may still draw
    return *layer;
}

// These depths are per thread: a scope changes how its own thread's calls behave and leaves other
// threads on the normal path.
thread_local int bypassDepth = 0;
thread_local int deferDepth = 0;
thread_local int frameLockDepth = 0;

bool Equal(std::uint32_t a, std::uint32_t b) {
    return a == b;
}
template <class T> bool Equal(T* a, T* b) {
    return a == b;
}
bool Equal(const StreamBinding& a, const StreamBinding& b) {
    return a.buffer == b.buffer && a.offset == b.offset && a.stride == b.stride;
}
bool Equal(const VertexInput& a, const VertexInput& b) {
    return a.kind == b.kind && a.declaration == b.declaration && a.fvf == b.fvf;
}
// Compares bytes, not floats, so 0.0 and -0.0 count as different, which costs only one extra
// device call.
bool Equal(const Matrix& a, const Matrix& b) {
    return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

// The cached-set rule for one entry (null: no entry, passed through).
template <class T, class Call>
HRESULT CachedSet(IDirect3DDevice9* device, Entry<T>* entry, const T& value, Call call) {
    DeviceLock lock;
    Layer& layer = State();
    if (!device)
        return D3DERR_INVALIDCALL;
    // The cache describes the bound device alone, so a call for another device neither reads nor
    // changes it.
    if (device != layer.bound)
        return call();
    // Skips the call only if the value matches and was stored in the current epoch. With layer
    // epoch 7, an equal value stamped 6 is still sent.
    if (entry && bypassDepth == 0 && entry->epoch == layer.epoch && Equal(entry->value, value))
        return D3D_OK;
    const HRESULT result = call();
    // After a failure, or in a bypass scope, the stamp becomes 0, so the next set goes to the
    // device even with an equal value.
    if (entry) {
        entry->value = value;
        entry->epoch = bypassDepth == 0 && SUCCEEDED(result) ? layer.epoch : 0;
    }
    return result;
}

// Takes the new reference before dropping the old one, so holding the same object again cannot
// destroy it in between. A null value just releases.
template <class T> void Hold(T*& held, T* value) {
    if (value)
        value->AddRef();
    if (held)
        held->Release();
    held = value;
}

// Deferral applies to the bound device, inside a deferring FrameScope and outside any StateScope
// of this thread.
bool Defers(IDirect3DDevice9* device) {
    return device && device == State().bound && deferDepth != 0 && bypassDepth == 0;
}

// Rebuilds the cache in place, so entry addresses stay the same while every epoch goes back to 0.
void ZeroCache(Layer& layer) {
    layer.cache.~Cache();
    new (&layer.cache) Cache();
}

// Handles both shader types. A range is sent whole or skipped whole: one changed or stale register
// sends all of them.
HRESULT ConstantSet(IDirect3DDevice9* device, bool vertex, std::uint32_t start, const float* data,
                    std::uint32_t count) {
    DeviceLock lock;
    Layer& layer = State();
    if (!device)
        return D3DERR_INVALIDCALL;
    auto call = [&] {
        return vertex ? device->SetVertexShaderConstantF(start, data, count)
                      : device->SetPixelShaderConstantF(start, data, count);
    };
    if (device != layer.bound)
        return call();
    auto& values = vertex ? layer.cache.vsConstants : layer.cache.psConstants;
    auto& epochs = vertex ? layer.cache.vsEpochs : layer.cache.psEpochs;
    // Only a range that fits in the 256 mirrored registers is cached. Start 250 with count 8 ends
    // at 258, so it goes to the device uncached.
    const bool cached = start < ConstantRegisters && count != 0 && start + count <= ConstantRegisters && data;
    // Each register is four floats, 16 bytes. Equal bytes are not enough; every register in the
    // range must also carry the current epoch.
    if (cached && bypassDepth == 0 && std::memcmp(&values[start], data, 16u * count) == 0) {
        bool current = true;
        for (std::uint32_t r = start; r < start + count && current; ++r)
            current = epochs[r] == layer.epoch;
        if (current)
            return D3D_OK;
    }
    const HRESULT result = call();
    if (cached && bypassDepth == 0 && SUCCEEDED(result)) {
        std::memcpy(&values[start], data, 16u * count);
        for (std::uint32_t r = start; r < start + count; ++r)
            epochs[r] = layer.epoch;
    } else {
        // The device's contents are now unknown here, so the mirrored part of the range is marked
        // stale; in the example of 250 and 8, that is 250 to 255. The end is computed in 64 bits
        // so that a large count cannot wrap it.
        for (std::uint64_t r = start; r < std::uint64_t{start} + count && r < ConstantRegisters; ++r)
            epochs[r] = 0;
    }
    return result;
}

// This and the two functions below skip the deferral test, which lets FlushPending send recorded
// values without recording them again.
HRESULT SetTextureNow(IDirect3DDevice9* device, int slot, IDirect3DBaseTexture9* texture) {
    Layer& layer = State();
    const std::uint32_t sampler = slot >= 0 ? DeviceState::SlotSampler(slot) : 0;
    return CachedSet(device, &layer.cache.textures[slot], texture,
                     [&] { return device->SetTexture(sampler, texture); });
}

HRESULT SetStageNow(IDirect3DDevice9* device, std::uint32_t stage, std::uint32_t type, std::uint32_t value) {
    return CachedSet(device, &State().cache.stageStates[stage][type], value, [&] {
        return device->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type), value);
    });
}

HRESULT SetPixelShaderNow(IDirect3DDevice9* device, IDirect3DPixelShader9* shader) {
    return CachedSet(device, &State().cache.pixelShader, shader,
                     [&] { return device->SetPixelShader(shader); });
}

} // namespace

// A thread inside a FrameScope or StateScope does not lock again, as the scope carries its own
// lock_. Elsewhere the mutex is recursive, so functions that lock may call one another.
void DeviceLock::Acquire() {
    if (owns_ || bypassDepth != 0 || frameLockDepth != 0)
        return;
    mutex_ = &State().mutex;
    mutex_->lock();
    owns_ = true;
}

// Unlocks only what this object locked, so a nested scope that skipped locking leaves the outer
// lock in place.
void DeviceLock::Release() {
    if (owns_)
        mutex_->unlock();
    owns_ = false;
}

FrameScope::FrameScope(bool defer) : defer_(defer) {
    ++frameLockDepth;
    if (defer_)
        ++deferDepth;
}

// Repeated calls do nothing. When the outermost deferring scope ends, recorded state is sent, and
// whatever failed to go out is dropped by ResetPending so that it cannot surface in a later frame.
void FrameScope::Leave() {
    if (left_)
        return;
    left_ = true;
    if (defer_ && --deferDepth == 0) {
        DeviceState::FlushPending(State().bound);
        DeviceState::ResetPending();
    }
    // The depth drops before the lock is released, so this thread's next DeviceLock takes the
    // mutex again.
    --frameLockDepth;
    lock_.Release();
}

// Sends recorded state first, so code in the scope starts from the state the renderer asked for.
// From then on setters go directly to the device and mark their entries unknown.
void StateScope::Enter(IDirect3DDevice9* device) {
    device_ = device;
    entered_ = true;
    DeviceState::FlushPending(State().bound);
    DeviceState::ResetPending();
    ++bypassDepth;
    if (State().bound && State().bound == device)
        DeviceState::InvalidateAll();
}

void StateScope::Leave() {
    if (!entered_)
        return;
    entered_ = false;
    // The epoch moves on again before bypass ends, so whatever was done to the device inside the
    // scope, the next set of each value reaches it.
    if (State().bound && State().bound == device_)
        DeviceState::InvalidateAll();
    --bypassDepth;
    lock_.Release();
}

namespace DeviceState {

// Closes the gap in Direct3D's sampler numbers: 0 to 15 stay as they are and 256 to 260 become 16
// to 20. Other numbers give -1, and callers then pass the call through uncached.
int SamplerSlot(std::uint32_t sampler) {
    if (sampler < 16)
        return static_cast<int>(sampler);
    if (sampler >= D3DDMAPSAMPLER && sampler <= D3DVERTEXTEXTURESAMPLER3)
        return static_cast<int>(sampler - 240);
    return -1;
}

// The inverse of SamplerSlot for slots 0 to 20; slot 18 gives sampler 258.
std::uint32_t SlotSampler(int slot) {
    return slot < 16 ? static_cast<std::uint32_t>(slot) : static_cast<std::uint32_t>(slot) + 240;
}

// Refuses null and also refuses while any device is bound, even the same one, so UnbindDevice has
// to come first.
bool BindDevice(IDirect3DDevice9* device) {
    DeviceLock lock;
    Layer& layer = State();
    if (!device || layer.bound)
        return false;
    layer.bound = device;
    ResetPending();
    ZeroCache(layer);
    // Starts above the zeroed entries' epoch of 0, so nothing looks known until it has been set
    // once.
    layer.epoch = 1;
    return true;
}

// Drops recorded state without sending it and releases the held references. A device other than
// the bound one is ignored.
void UnbindDevice(IDirect3DDevice9* device) {
    DeviceLock lock;
    Layer& layer = State();
    if (!layer.bound || layer.bound != device)
        return;
    ResetPending();
    layer.bound = nullptr;
    ZeroCache(layer);
}

IDirect3DDevice9* BoundDevice() {
    return State().bound;
}

void InvalidateAll() {
    DeviceLock lock;
    Layer& layer = State();
    // Raising the epoch outdates every entry without touching any. Should the counter wrap to 0,
    // entries marked unknown would suddenly match, so the cache is cleared and counting resumes at
    // 1.
    if (++layer.epoch == 0) {
        ZeroCache(layer);
        layer.epoch = 1;
    }
}

std::uint64_t Epoch() {
    return State().epoch;
}

// Setting the largest 64-bit value makes the next InvalidateAll take its wrap path.
void SetEpochForTesting(std::uint64_t epoch) {
    DeviceLock lock;
    State().epoch = epoch;
}

// Forgets recorded state without sending it. The queue lists every stage record in use, so only
// those are cleared instead of the whole table.
void ResetPending() {
    DeviceLock lock;
    Layer& layer = State();
    for (int slot = 0; slot < SlotCount; ++slot) {
        Hold(layer.heldTextures[slot], static_cast<IDirect3DBaseTexture9*>(nullptr));
        layer.pendingTextures[slot] = {};
    }
    Hold(layer.heldShader, static_cast<IDirect3DPixelShader9*>(nullptr));
    layer.pendingShader = {};
    for (int i = 0; i < layer.queueLength; ++i)
        layer.pendingStages[layer.queue[i].stage][layer.queue[i].type] = {};
    layer.queueLength = 0;
    layer.anyPending = false;
}

// Sends textures, then stage states, then the pixel shader. A failure does not stop the rest: the
// first error is returned, and failed records stay pending for the next flush. Null is an error,
// while an unbound device has nothing to send and succeeds.
HRESULT FlushPending(IDirect3DDevice9* device) {
    DeviceLock lock;
    Layer& layer = State();
    if (!device)
        return D3DERR_INVALIDCALL;
    if (device != layer.bound || !layer.anyPending)
        return D3D_OK;
    HRESULT first = D3D_OK;
    for (int slot = 0; slot < SlotCount; ++slot) {
        auto& pending = layer.pendingTextures[slot];
        if (pending.pending) {
            const HRESULT result = SetTextureNow(device, slot, pending.value);
            if (SUCCEEDED(result))
                pending.pending = false;
            else if (SUCCEEDED(first))
                first = result;
        }
        // Once sent, the texture is referenced by the device itself, so the extra reference can
        // go.
        if (!pending.pending)
            Hold(layer.heldTextures[slot], static_cast<IDirect3DBaseTexture9*>(nullptr));
    }
    // Compacts the queue in place, keeping only failed records. If the second of three items
    // fails, it moves to index 0 and the length becomes 1; kept never passes i, so no unread item
    // is overwritten.
    int kept = 0;
    for (int i = 0; i < layer.queueLength; ++i) {
        const QueueItem item = layer.queue[i];
        StagePending& record = layer.pendingStages[item.stage][item.type];
        if (record.pending) {
            const HRESULT result = SetStageNow(device, item.stage, item.type, record.value);
            if (SUCCEEDED(result))
                record.pending = false;
            else if (SUCCEEDED(first))
                first = result;
        }
        if (record.pending)
            layer.queue[kept++] = item;
        else
            record.queued = false;
    }
    layer.queueLength = kept;
    if (layer.pendingShader.pending) {
        const HRESULT result = SetPixelShaderNow(device, layer.pendingShader.value);
        if (SUCCEEDED(result)) {
            layer.pendingShader.pending = false;
            Hold(layer.heldShader, static_cast<IDirect3DPixelShader9*>(nullptr));
        } else if (SUCCEEDED(first))
            first = result;
    }
    layer.anyPending = FAILED(first);
    return first;
}

// Unlike FlushPending with null, having no bound device counts as success.
HRESULT FlushPendingLocked() {
    DeviceLock lock;
    IDirect3DDevice9* device = State().bound;
    return device ? FlushPending(device) : D3D_OK;
}

bool AnyPending() {
    return State().anyPending;
}

int BypassDepth() {
    return bypassDepth;
}
int DeferDepth() {
    return deferDepth;
}
int FrameLockDepth() {
    return frameLockDepth;
}

// State numbers of 256 and above have no entry and always go to the device.
HRESULT SetRenderState(IDirect3DDevice9* device, D3DRENDERSTATETYPE state, std::uint32_t value) {
    auto* entry = static_cast<std::uint32_t>(state) < 256 ? &State().cache.renderStates[state] : nullptr;
    return CachedSet(device, entry, value, [&] { return device->SetRenderState(state, value); });
}

HRESULT SetSamplerState(IDirect3DDevice9* device, std::uint32_t sampler, D3DSAMPLERSTATETYPE type,
                        std::uint32_t value) {
    const int slot = SamplerSlot(sampler);
    auto* entry = slot >= 0 && static_cast<std::uint32_t>(type) < SamplerTypes
                      ? &State().cache.samplerStates[slot][type]
                      : nullptr;
    return CachedSet(device, entry, value, [&] { return device->SetSamplerState(sampler, type, value); });
}

// A deferred set returns D3D_OK at once; an error from the device shows up in the later flush.
// Out-of-range stages or types are never deferred.
HRESULT SetTextureStageState(IDirect3DDevice9* device, std::uint32_t stage, D3DTEXTURESTAGESTATETYPE type,
                             std::uint32_t value) {
    DeviceLock lock;
    Layer& layer = State();
    const bool inRange = stage < StageCount && static_cast<std::uint32_t>(type) < StageTypes;
    if (!inRange || !Defers(device))
        return CachedSet(device, inRange ? &layer.cache.stageStates[stage][type] : nullptr, value,
                         [&] { return device->SetTextureStageState(stage, type, value); });
    StagePending& record = layer.pendingStages[stage][type];
    if (record.pending && record.value == value)
        return D3D_OK;
    const auto& entry = layer.cache.stageStates[stage][type];
    record.value = value;
    // Compares with what the device has, so setting a value back cancels the change. If the cache
    // holds 4, setting 5 makes the record pending and setting 4 again clears it, leaving its queue
    // item for the flush to drop.
    record.pending = !(entry.epoch == layer.epoch && entry.value == value);
    if (record.pending && !record.queued) {
        layer.queue[layer.queueLength++] = {static_cast<std::uint16_t>(stage),
                                            static_cast<std::uint16_t>(type)};
        record.queued = true;
    }
    // Only ever raised here, so it may stay true after a cancelled change; the next flush then
    // sends nothing and clears it.
    layer.anyPending = layer.anyPending || record.pending;
    return D3D_OK;
}

// Defers by slot in the same way as stage states; a later texture for the same slot replaces the
// recorded one, so only the last is sent.
HRESULT SetTexture(IDirect3DDevice9* device, std::uint32_t sampler, IDirect3DBaseTexture9* texture) {
    DeviceLock lock;
    Layer& layer = State();
    const int slot = SamplerSlot(sampler);
    if (slot < 0 || !Defers(device))
        return CachedSet(device, slot >= 0 ? &layer.cache.textures[slot] : nullptr, texture,
                         [&] { return device->SetTexture(sampler, texture); });
    auto& record = layer.pendingTextures[slot];
    if (record.pending && record.value == texture)
        return D3D_OK;
    const auto& entry = layer.cache.textures[slot];
    record.value = texture;
    record.pending = !(entry.epoch == layer.epoch && entry.value == texture);
    // The reference follows the record: a replaced texture is released, and a cancelled change
    // holds nothing.
    Hold(layer.heldTextures[slot], record.pending ? texture : nullptr);
    layer.anyPending = layer.anyPending || record.pending;
    return D3D_OK;
}

HRESULT SetVertexShader(IDirect3DDevice9* device, IDirect3DVertexShader9* shader) {
    return CachedSet(device, &State().cache.vertexShader, shader,
                     [&] { return device->SetVertexShader(shader); });
}

// Follows SetTexture, with a single record because there is one pixel shader.
HRESULT SetPixelShader(IDirect3DDevice9* device, IDirect3DPixelShader9* shader) {
    DeviceLock lock;
    Layer& layer = State();
    if (!Defers(device))
        return SetPixelShaderNow(device, shader);
    auto& record = layer.pendingShader;
    if (record.pending && record.value == shader)
        return D3D_OK;
    const auto& entry = layer.cache.pixelShader;
    record.value = shader;
    record.pending = !(entry.epoch == layer.epoch && entry.value == shader);
    Hold(layer.heldShader, record.pending ? shader : nullptr);
    layer.anyPending = layer.anyPending || record.pending;
    return D3D_OK;
}

HRESULT SetStreamSource(IDirect3DDevice9* device, std::uint32_t stream, const StreamBinding& binding) {
    auto* entry = stream < 16 ? &State().cache.streams[stream] : nullptr;
    return CachedSet(device, entry, binding, [&] {
        return device->SetStreamSource(stream, binding.buffer, binding.offset, binding.stride);
    });
}

HRESULT SetStreamSourceLocked(IDirect3DDevice9* device, std::uint32_t stream, IDirect3DVertexBuffer9* buffer,
                              std::uint32_t offset, std::uint32_t stride) {
    DeviceLock lock;
    return SetStreamSource(device, stream, {buffer, offset, stride});
}

HRESULT SetStreamSourceFreq(IDirect3DDevice9* device, std::uint32_t stream, std::uint32_t setting) {
    auto* entry = stream < 16 ? &State().cache.frequencies[stream] : nullptr;
    return CachedSet(device, entry, setting, [&] { return device->SetStreamSourceFreq(stream, setting); });
}

HRESULT SetIndices(IDirect3DDevice9* device, IDirect3DIndexBuffer9* buffer) {
    return CachedSet(device, &State().cache.indices, buffer, [&] { return device->SetIndices(buffer); });
}

// Declaration and FVF share one entry because in Direct3D 9 setting either replaces the other.
// Kind is part of the comparison, so the same declaration under another kind is sent again.
HRESULT SetVertexInput(IDirect3DDevice9* device, const VertexInput& input) {
    return CachedSet(device, &State().cache.input, input, [&] {
        if (input.kind == 1)
            return device->SetFVF(input.fvf);
        HRESULT result = device->SetVertexDeclaration(input.declaration);
        // Kind 2 also sets FVF 0, even if the declaration failed; the declaration's error takes
        // precedence in the result.
        if (input.kind == 2) {
            const HRESULT fvf = device->SetFVF(0);
            if (SUCCEEDED(result))
                result = fvf;
        }
        return result;
    });
}

// Uses kind 0 in the shared entry, so a following SetFVF is not mistaken for a repeat.
HRESULT SetVertexDeclaration(IDirect3DDevice9* device, IDirect3DVertexDeclaration9* declaration) {
    const VertexInput input{0, declaration, 0};
    return CachedSet(device, &State().cache.input, input,
                     [&] { return device->SetVertexDeclaration(declaration); });
}

HRESULT SetFVF(IDirect3DDevice9* device, std::uint32_t fvf) {
    DeviceLock lock;
    return SetVertexInput(device, {1, nullptr, fvf});
}

HRESULT SetTransform(IDirect3DDevice9* device, D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    // Only world, view and projection are mirrored; other transforms keep -1 and always go to the
    // device.
    int index = -1;
    if (state == D3DTS_WORLD)
        index = 0;
    else if (state == D3DTS_VIEW)
        index = 1;
    else if (state == D3DTS_PROJECTION)
        index = 2;
    Matrix value;
    if (matrix)
        std::memcpy(value.bytes, matrix, sizeof value.bytes);
    Entry<Matrix>* entry = index >= 0 ? &State().cache.transforms[index] : nullptr;
    if (!matrix && entry) {
        // Passed through uncached: the entry can no longer be trusted.
        DeviceLock lock;
        if (device && device == State().bound)
            entry->epoch = 0;
        entry = nullptr;
    }
    return CachedSet(device, entry, value, [&] { return device->SetTransform(state, matrix); });
}

HRESULT SetVertexShaderConstantF(IDirect3DDevice9* device, std::uint32_t start, const float* data,
                                 std::uint32_t count) {
    return ConstantSet(device, true, start, data, count);
}

HRESULT SetPixelShaderConstantF(IDirect3DDevice9* device, std::uint32_t start, const float* data,
                                std::uint32_t count) {
    return ConstantSet(device, false, start, data, count);
}

// Issues all three sets even if one fails, and returns the first error in the order stream 0,
// stream 1, vertex input.
HRESULT SetVertexBinding(IDirect3DDevice9* device, const VertexBinding& binding) {
    DeviceLock lock;
    HRESULT first = SetStreamSource(device, 0, binding.stream0);
    const HRESULT second = SetStreamSource(device, 1, binding.stream1);
    if (SUCCEEDED(first))
        first = second;
    const HRESULT input = SetVertexInput(device, {2, binding.declaration, 0});
    return SUCCEEDED(first) ? input : first;
}

// Direct3D 9 clears stream 0 after a draw from user memory, and the index buffer too if the draw
// was indexed. Without this, setting the same buffer again would be skipped and the next draw
// would have none.
void MarkUserDrawStale(IDirect3DDevice9* device, bool indices) {
    DeviceLock lock;
    Layer& layer = State();
    if (!device || device != layer.bound)
        return;
    layer.cache.streams[0].epoch = 0;
    if (indices)
        layer.cache.indices.epoch = 0;
}

HRESULT DrawIndexedTriangles(IDirect3DDevice9* device, std::int32_t baseVertexIndex,
                             std::uint32_t minVertexIndex, std::uint32_t numVertices,
                             std::uint32_t startIndex, std::uint32_t primitiveCount) {
    DeviceLock lock;
    // Deferred state must be on the device before it draws. A failed flush cancels the draw, and
    // it also catches a null device before the pointer is used.
    const HRESULT flushed = FlushPending(device);
    if (FAILED(flushed))
        return flushed;
    return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, baseVertexIndex, minVertexIndex, numVertices,
                                        startIndex, primitiveCount);
}

HRESULT DrawPrimitiveUP(IDirect3DDevice9* device, D3DPRIMITIVETYPE type, std::uint32_t primitiveCount,
                        const void* vertices, std::uint32_t stride) {
    DeviceLock lock;
    const HRESULT flushed = FlushPending(device);
    if (FAILED(flushed))
        return flushed;
    const HRESULT result = device->DrawPrimitiveUP(type, primitiveCount, vertices, stride);
    // Done whatever the draw returned, since a needless extra set costs less than a wrong cache
    // hit.
    MarkUserDrawStale(device, false);
    return result;
}

HRESULT DrawIndexedTrianglesUP(IDirect3DDevice9* device, std::uint32_t numVertices,
                               std::uint32_t primitiveCount, const std::uint16_t* indices,
                               const void* vertices, std::uint32_t stride) {
    DeviceLock lock;
    const HRESULT flushed = FlushPending(device);
    if (FAILED(flushed))
        return flushed;
    const HRESULT result = device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, numVertices, primitiveCount,
                                                          indices, D3DFMT_INDEX16, vertices, stride);
    MarkUserDrawStale(device, true);
    return result;
}

// Flushes first so that a deferred unbind of a texture reaches the device before one of its
// surfaces becomes the target.
HRESULT SetRenderTarget0(IDirect3DDevice9* device, IDirect3DSurface9* surface) {
    DeviceLock lock;
    const HRESULT flushed = FlushPending(device);
    if (FAILED(flushed))
        return flushed;
    return device->SetRenderTarget(0, surface);
}

HRESULT SetDepthStencilSurface(IDirect3DDevice9* device, IDirect3DSurface9* surface) {
    DeviceLock lock;
    const HRESULT flushed = FlushPending(device);
    if (FAILED(flushed))
        return flushed;
    return device->SetDepthStencilSurface(surface);
}

// Copies the whole surface, as both rectangles are null, and without filtering.
HRESULT StretchRect(IDirect3DDevice9* device, IDirect3DSurface9* source, IDirect3DSurface9* destination) {
    DeviceLock lock;
    const HRESULT flushed = FlushPending(device);
    if (FAILED(flushed))
        return flushed;
    return device->StretchRect(source, nullptr, destination, nullptr, D3DTEXF_NONE);
}

} // namespace DeviceState

} // namespace Engine::Render::DX9
