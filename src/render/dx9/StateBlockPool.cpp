/*
 * Recycles draw records so that their buffers can serve one deferred draw after another. A caller
 * acquires a record, captures the device state into it and uploads its streams and indices; the
 * releaser in the returned entry later hands the record back. All of this works on one
 * function-local static pool that has no lock. Changing the device empties the pool first, because
 * Direct3D 9 objects belong to the device that made them.
 */
#include "render/dx9/StateBlockPool.h"

#include "render/dx9/ReleaseAndClear.h"

#include <algorithm>
#include <cstring>

namespace Engine::Render::DX9::StateBlockPool {
namespace {

struct Pool {
    std::vector<std::unique_ptr<DeferredDrawRecord>> records;
    IDirect3DStateBlock9* saved = nullptr;
    IDirect3DDevice9* device = nullptr;
};

Pool& ThePool() {
    static Pool pool;
    return pool;
}

// Steps 1-4 of an upload into a vertex or index buffer: grow, lock with discard, copy, unlock.
template <typename Buffer, typename Create>
bool UploadInto(Buffer*& buffer, std::uint32_t& capacity, const void* data, std::uint32_t byteSize,
                Create create) {
    // The new length is the request or twice the capacity, whichever is larger: with 100 bytes
    // held, a request for 150 makes 200 and one for 500 makes 500. The null test is needed besides
    // the size test because DestroyRecord drops buffers without resetting their capacities.
    if (capacity < byteSize || !buffer) {
        // Doubling a capacity above 0x7FFFFFFF would wrap around in 32 bits, so the length stops
        // at the maximum instead.
        const std::uint32_t doubled = capacity > 0x7FFFFFFFu ? 0xFFFFFFFFu : 2 * capacity;
        const std::uint32_t length = std::max(byteSize, doubled);
        Buffer* made = nullptr;
        if (FAILED(create(length, &made)) || !made)
            return false;
        // The old buffer goes only once the new one exists, so a failed creation leaves buffer and
        // capacity as they were.
        ReleaseAndClear(buffer);
        buffer = made;
        capacity = length;
    }
    void* locked = nullptr;
    if (FAILED(buffer->Lock(0, byteSize, &locked, D3DLOCK_DISCARD)) || !locked)
        return false;
    std::memcpy(locked, data, byteSize);
    // After a failed unlock the contents cannot be relied on; dropping the buffer and its capacity
    // makes the next upload create a fresh one.
    if (FAILED(buffer->Unlock())) {
        ReleaseAndClear(buffer);
        capacity = 0;
        return false;
    }
    return true;
}

} // namespace

DeferredDrawEntry Acquire() {
    Pool& pool = ThePool();
    DeferredDrawRecord* record = nullptr;
    for (const auto& candidate : pool.records)
        if (!candidate->inUse) {
            record = candidate.get();
            // A flag left over from the last use would make Release keep the state block of a
            // record whose replay never drew.
            record->drawn = false;
            break;
        }
    // The vector holds pointers to records, so growing it does not move the records that earlier
    // entries point to.
    if (!record)
        record = pool.records.emplace_back(std::make_unique<DeferredDrawRecord>()).get();
    record->inUse = true;
    record->touched = true;
    return {&Release, record};
}

bool Capture(IDirect3DDevice9* device, DeferredDrawRecord& record) {
    HRESULT result = D3DERR_INVALIDCALL;
    // Creating a block of type D3DSBT_ALL already records the current state, so the first use
    // needs no separate Capture call.
    if (device)
        result = record.stateBlock ? record.stateBlock->Capture()
                                   : device->CreateStateBlock(D3DSBT_ALL, &record.stateBlock);
    if (SUCCEEDED(result) && record.stateBlock)
        return true;
    ReleaseAndClear(record.stateBlock);
    return false;
}

bool UploadVertices(IDirect3DDevice9* device, DeferredDrawRecord& record, std::uint32_t stream,
                    const VertexData& data) {
    if (!device || stream > 1 || !data.data || data.byteSize == 0)
        return false;
    return UploadInto(record.vertexBuffers[stream], record.vertexCapacity[stream], data.data, data.byteSize,
                      [device](std::uint32_t length, IDirect3DVertexBuffer9** made) {
                          return device->CreateVertexBuffer(length, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                                            D3DPOOL_DEFAULT, made, nullptr);
                      });
}

bool UploadIndices(IDirect3DDevice9* device, DeferredDrawRecord& record, const IndexData& data) {
    // Each primitive takes three 16-bit indices, 6 bytes. The limit is the largest count whose
    // byte size fits 32 bits: 6 * 715827882 = 4294967292.
    if (!device || !data.indices || data.primitiveCount == 0 || data.primitiveCount > 715827882u)
        return false;
    return UploadInto(record.indexBuffer, record.indexCapacity, data.indices, 6 * data.primitiveCount,
                      [device](std::uint32_t length, IDirect3DIndexBuffer9** made) {
                          return device->CreateIndexBuffer(length, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                           D3DFMT_INDEX16, D3DPOOL_DEFAULT, made, nullptr);
                      });
}

void Release(DeferredDrawRecord* record) {
    if (!record)
        return;
    if (!record->drawn)
        ReleaseAndClear(record->stateBlock);
    // Clearing keeps the vector's memory for the next user of the record, as the vertex and index
    // buffers are kept too.
    record->userVertices.clear();
    record->streamValid[0] = record->streamValid[1] = false;
    record->inUse = false;
}

IDirect3DStateBlock9*& SavedState() {
    return ThePool().saved;
}

const std::vector<std::unique_ptr<DeferredDrawRecord>>& Records() {
    return ThePool().records;
}

void DestroyRecord(DeferredDrawRecord& record) {
    // Swapping with an empty temporary frees the memory, which clear() alone would hold on to.
    std::vector<std::uint8_t>().swap(record.userVertices);
    ReleaseAndClear(record.indexBuffer);
    ReleaseAndClear(record.vertexBuffers[0]);
    ReleaseAndClear(record.vertexBuffers[1]);
    ReleaseAndClear(record.stateBlock);
}

// Record pointers handed out by Acquire dangle after this, so no entry may be used past it.
void Clear() {
    Pool& pool = ThePool();
    ReleaseAndClear(pool.saved);
    for (const auto& record : pool.records)
        DestroyRecord(*record);
    pool.records.clear();
}

IDirect3DDevice9* Device() {
    return ThePool().device;
}

void SetDevice(IDirect3DDevice9* device) {
    Clear();
    ThePool().device = device;
}

} // namespace Engine::Render::DX9::StateBlockPool
