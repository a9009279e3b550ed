/*
 * Pairs a CPU copy of vertices or indices with a default-pool device buffer and moves data from
 * the first to the second under a dirty flag. The context owns the records: creation puts them in
 * a live list, or for dynamic buffers in a map by key, and a release that reaches 0 moves them to
 * a waiting list that ReleasePendingBuffers destroys. Around a device reset, ReleaseDeviceBuffers
 * drops the device objects but keeps the live records, and RestoreBuffers then rebuilds from them.
 * Failed device creation is reported by exception.
 */
#include "render/dx9/resources/VertexBuffers.h"

#include "core/Log.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/ContextSlots.h"
#include "render/dx9/device/DeviceState.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Engine::Render::DX9 {
namespace {

// Nulling the pointer matters as much as the release: RestoreBuffers and CreateDynamicDeviceBuffer
// take a null pointer as the sign that a device buffer has to be made.
template <class T> void ReleaseDeviceObject(T*& object) {
    if (object)
        object->Release();
    object = nullptr;
}

[[noreturn]] void ThrowCreation(const char* format, HRESULT result) {
    throw std::runtime_error(Engine::Log::Format(format, HresultBits(result)));
}

template <class Buffer>
void CopyToDevice(Buffer* device, const void* bytes, std::size_t size, DWORD flags, UINT offset = 0) {
    void* target = nullptr;
    if (device && SUCCEEDED(device->Lock(offset, static_cast<UINT>(size), &target, flags)) && target) {
        std::memcpy(target, bytes, size);
        device->Unlock();
    }
}

// Indices are 16 bits wide, so 6 of them take 12 bytes. A null device is turned into a failure
// code and so leaves by the same exception as a refused creation.
void MakeIndexDeviceBuffer(IDirect3DDevice9* device, IndexBuffer& record) {
    const HRESULT result =
        device ? device->CreateIndexBuffer(record.count * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                           D3DPOOL_DEFAULT, &record.buffer, nullptr)
               : D3DERR_INVALIDCALL;
    if (FAILED(result))
        ThrowCreation("Unable to create index buffer (HRESULT 0x%08lX)", result);
}

void MakeStaticDeviceBuffer(IDirect3DDevice9* device, StaticVertexBuffer& record) {
    const HRESULT result =
        device ? device->CreateVertexBuffer(record.count * record.stride, D3DUSAGE_WRITEONLY, record.fvf,
                                            D3DPOOL_DEFAULT, &record.buffer, nullptr)
               : D3DERR_INVALIDCALL;
    if (FAILED(result))
        ThrowCreation("Unable to create static vertex buffer (HRESULT 0x%08lX)", result);
}

// Once out of the live list a record is no longer rebuilt by RestoreBuffers. The order of the
// remaining live records is kept.
template <class T> void MoveToWaiting(std::vector<T*>& live, std::vector<T*>& waiting, T* record) {
    const auto found = std::find(live.begin(), live.end(), record);
    if (found != live.end())
        live.erase(found);
    waiting.push_back(record);
}

template <class T> void DestroyAll(std::vector<T*>& records) {
    for (T* record : records) {
        ReleaseDeviceObject(record->buffer);
        delete record;
    }
    records.clear();
}

} // namespace

void IndexBuffer::Upload() {
    if (!dirty)
        return;
    CopyToDevice(buffer, indices.data(), indices.size() * 2, D3DLOCK_NOSYSLOCK);
    dirty = false;
}

// With count 12 the second group has base 4 and becomes 4, 5, 6, 4, 6, 7. Indices beyond the last
// whole group of six keep their values. The 16-bit range is used up at 16384 quads, whose last
// index is 65535. The result is in the CPU copy until Upload runs.
std::uint32_t IndexBuffer::FillQuadIndices() {
    const std::uint32_t quads = count / 6;
    for (std::uint32_t q = 0; q < quads; ++q) {
        const std::uint16_t base = static_cast<std::uint16_t>(4 * q);
        const std::uint16_t pattern[6] = {
            base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2),
            base, static_cast<std::uint16_t>(base + 2), static_cast<std::uint16_t>(base + 3)};
        std::copy(std::begin(pattern), std::end(pattern), indices.begin() + 6 * q);
    }
    dirty = true;
    return quads;
}

void StaticVertexBuffer::Upload() {
    if (!dirty)
        return;
    CopyToDevice(buffer, bytes.data(), bytes.size(), D3DLOCK_NOSYSLOCK);
    dirty = false;
}

// The size is clamped to the CPU copy, so the buffer does not grow. Shorter data replaces the
// front and leaves the tail, and the upload then sends the whole copy.
void StaticVertexBuffer::SetData(const void* data, std::uint32_t size) {
    std::memcpy(bytes.data(), data, std::min<std::size_t>(size, bytes.size()));
    dirty = true;
    Upload();
}

// With stride 20, a reservation of 30 vertices at vertex 40 copies 600 bytes to offset 800 and
// leaves the cursor at 70. Discarding gives up the old contents so that the driver need not wait
// for draws still using them; NOOVERWRITE promises that vertices already handed to such draws are
// not touched, which holds because the range starts at the cursor.
void DynamicVertexBuffer::Commit() {
    if (!dirty)
        return;
    const DWORD flags = D3DLOCK_NOSYSLOCK | (lastStart == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE);
    const std::size_t offset = std::size_t{lastStart} * stride;
    CopyToDevice(buffer, bytes.data() + offset, std::size_t{lastSize} * stride, flags,
                 static_cast<UINT>(offset));
    // The cursor moves here and not at the reservation, so a second reservation before a Commit
    // gets the same start again. Clearing dirty keeps a repeated Commit from advancing twice.
    writeCursor += lastSize;
    dirty = false;
}

// There is no context parameter, so the owner comes from a slot; when that is empty the count
// still drops but the record is not queued. Testing for exactly 0 keeps a further release from
// queueing it twice.
std::int32_t ReleaseStaticVertexBuffer(StaticVertexBuffer* buffer) {
    if (!buffer)
        return 0;
    const std::int32_t references = --buffer->references;
    vur::render::PcRenderContext* owner = vur::render::BufferOwnerContextSlot();
    if (references == 0 && owner)
        MoveToWaiting(owner->staticBuffers, owner->staticBuffersToRelease, buffer);
    return references;
}

} // namespace Engine::Render::DX9

namespace vur::render {

using namespace Engine::Render::DX9;

IndexBuffer* PcRenderContext::CreateIndexBuffer(PcRenderContext* context, std::uint32_t count) {
    auto* record = new IndexBuffer();
    record->count = count;
    record->indices.assign(count, 0);
    // The record joins the live list after its device buffer exists, so a failed creation has to
    // delete it here and leaves the context unchanged.
    try {
        MakeIndexDeviceBuffer(context->device, *record);
    } catch (...) {
        delete record;
        throw;
    }
    context->indexBuffers.push_back(record);
    return record;
}

std::int32_t PcRenderContext::ReleaseIndexBuffer(PcRenderContext* context, IndexBuffer* buffer) {
    if (!buffer)
        return 0;
    const std::int32_t references = --buffer->references;
    if (references == 0)
        MoveToWaiting(context->indexBuffers, context->indexBuffersToRelease, buffer);
    return references;
}

IndexGroup* PcRenderContext::CreateIndexGroup(PcRenderContext* context, std::uint32_t triangles,
                                              const std::uint16_t* indices) {
    auto* group = new IndexGroup();
    group->indexCount = static_cast<std::int32_t>(3 * triangles);
    group->triangles = triangles;
    // An empty group keeps indexCount 0 and gets no buffer. Four triangles make a buffer of 12
    // indices, and indexCount becomes -1.
    if (triangles != 0) {
        group->indexCount = -1;
        try {
            group->indexBuffer = CreateIndexBuffer(context, 3 * triangles);
        } catch (...) {
            delete group;
            throw;
        }
        std::copy(indices, indices + 3 * triangles, group->indexBuffer->indices.begin());
        group->indexBuffer->Upload();
    }
    return group;
}

// Child and extra array are added together, so the array at position i belongs to the child at
// position i. The child is created first: if that throws, neither list has grown.
void PcRenderContext::AppendIndexGroup(PcRenderContext* context, IndexGroup* parent, std::uint32_t triangles,
                                       const std::uint16_t* indices, const std::uint16_t* extra,
                                       std::uint32_t extraCount) {
    if (!parent)
        return;
    parent->children.push_back(CreateIndexGroup(context, triangles, indices));
    parent->extraArrays.emplace_back(extra, extra + extraCount);
}

// Frees the whole tree below the group. The groups go at once, while their index buffers wait in
// the release list when their count reaches 0. An attached child must not be freed on its own,
// since the parent still holds its pointer and would free it again.
void PcRenderContext::FreeIndexGroup(PcRenderContext* context, IndexGroup* group) {
    if (!group)
        return;
    ReleaseIndexBuffer(context, group->indexBuffer);
    for (IndexGroup* child : group->children)
        FreeIndexGroup(context, child);
    delete group;
}

IndexBuffer* PcRenderContext::QuadIndexBuffer(PcRenderContext* context) {
    IndexBuffer*& quad = context->quadIndexBuffer;
    if (!quad) {
        quad = CreateIndexBuffer(context, 6);
        // The cache holds a reference besides the initial one, giving 2. ReleaseAllBuffers gives
        // one back, so the record stays in the live list and is deleted there, not through the
        // waiting list.
        ++quad->references;
        quad->FillQuadIndices();
    } else if (quad->count < 6) {
        // The record is enlarged in place, so pointers to it stay valid. The count must be set
        // before the device buffer is made, because the size is taken from it.
        ReleaseDeviceObject(quad->buffer);
        quad->count = 6;
        quad->indices.assign(6, 0);
        MakeIndexDeviceBuffer(context->device, *quad);
        quad->FillQuadIndices();
    }
    return quad;
}

StaticVertexBuffer* PcRenderContext::CreateStaticVertexBuffer(PcRenderContext* context, std::uint32_t count,
                                                              std::uint32_t stride) {
    auto* record = new StaticVertexBuffer();
    record->count = count;
    record->stride = stride;
    record->bytes.assign(std::size_t{count} * stride, 0);
    try {
        MakeStaticDeviceBuffer(context->device, *record);
    } catch (...) {
        delete record;
        throw;
    }
    context->staticBuffers.push_back(record);
    return record;
}

// A key that is already present returns its buffer with one more reference, whatever count and
// stride are asked for; those two matter on first creation. Capacity can still grow later in
// ReserveDynamicVertices. The key doubles as the vertex format code given to the device.
DynamicVertexBuffer* PcRenderContext::AcquireDynamicVertexBuffer(PcRenderContext* context, std::int32_t count,
                                                                 std::uint32_t stride, std::int32_t key) {
    if (const auto found = context->dynamicBuffers.find(key); found != context->dynamicBuffers.end()) {
        ++found->second->references;
        return found->second;
    }
    auto* record = new DynamicVertexBuffer();
    record->capacity = std::max(count, 0);
    record->stride = stride;
    record->key = key;
    record->bytes.assign(static_cast<std::size_t>(record->capacity) * stride, 0);
    try {
        CreateDynamicDeviceBuffer(context, record);
    } catch (...) {
        delete record;
        throw;
    }
    context->dynamicBuffers.emplace(key, record);
    return record;
}

void PcRenderContext::CreateDynamicDeviceBuffer(PcRenderContext* context, DynamicVertexBuffer* buffer) {
    // An existing device buffer is left alone, which lets RestoreBuffers call this for every entry
    // in the map.
    if (buffer->buffer)
        return;
    const HRESULT result =
        context->device
            ? context->device->CreateVertexBuffer(
                  static_cast<UINT>(buffer->capacity) * buffer->stride, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                  static_cast<DWORD>(buffer->key), D3DPOOL_DEFAULT, &buffer->buffer, nullptr)
            : D3DERR_INVALIDCALL;
    if (FAILED(result))
        ThrowCreation("Unable to create dynamic vertex buffer (HRESULT 0x%08lX)", result);
    // A new device buffer holds no vertices yet, so the ring starts over and the next reservation
    // begins at vertex 0.
    buffer->writeCursor = buffer->lastStart = buffer->lastSize = 0;
    buffer->dirty = true;
}

// Returns the place in the CPU copy where the caller writes n vertices before Commit sends them. A
// later reservation that grows the buffer reallocates the copy and invalidates the pointer. A
// negative n counts as 0.
std::uint8_t* PcRenderContext::ReserveDynamicVertices(PcRenderContext* context, DynamicVertexBuffer* buffer,
                                                      std::int32_t n) {
    n = std::max(n, 0);
    if (buffer->capacity < n) {
        ReleaseDeviceObject(buffer->buffer);
        buffer->bytes.assign(static_cast<std::size_t>(n) * buffer->stride, 0);
        buffer->capacity = n;
        buffer->writeCursor = buffer->lastStart = buffer->lastSize = 0;
        CreateDynamicDeviceBuffer(context, buffer);
    }
    // With capacity 100 and the cursor at 80, 20 vertices still fit and start at 80, while 30
    // would end at 110 and start at 0 instead. The sum is taken in 64 bits so that it cannot wrap
    // around.
    std::uint32_t start = buffer->writeCursor;
    if (std::uint64_t{start} + static_cast<std::uint32_t>(n) > static_cast<std::uint32_t>(buffer->capacity))
        start = buffer->writeCursor = 0;
    buffer->lastStart = start;
    buffer->lastSize = static_cast<std::uint32_t>(n);
    buffer->dirty = true;
    return buffer->bytes.data() + std::size_t{start} * buffer->stride;
}

std::int32_t PcRenderContext::ReleaseDynamicVertexBuffer(PcRenderContext* context,
                                                         DynamicVertexBuffer* buffer) {
    if (!buffer)
        return 0;
    const std::int32_t references = --buffer->references;
    if (references == 0) {
        // The buffer is queued if the map still holds this very record under its key. The shared
        // pointer is cleared at the same time, as it would otherwise outlive the record.
        const auto found = context->dynamicBuffers.find(buffer->key);
        if (found != context->dynamicBuffers.end() && found->second == buffer) {
            if (context->sharedDynamicBuffer == buffer)
                context->sharedDynamicBuffer = nullptr;
            context->dynamicBuffersToRelease.push_back(buffer);
            context->dynamicBuffers.erase(found);
        }
    }
    return references;
}

void PcRenderContext::ReleasePendingBuffers(PcRenderContext* context, bool dynamicToo) {
    DestroyAll(context->staticBuffersToRelease);
    DestroyAll(context->indexBuffersToRelease);
    if (dynamicToo)
        DestroyAll(context->dynamicBuffersToRelease);
}

// Direct3D 9 refuses a reset while default-pool resources exist, so the live records give theirs
// up here. Their CPU copies stay for RestoreBuffers; dynamic buffers already waiting are destroyed
// outright.
void PcRenderContext::ReleaseDeviceBuffers(PcRenderContext* context) {
    for (IndexBuffer* record : context->indexBuffers)
        ReleaseDeviceObject(record->buffer);
    for (StaticVertexBuffer* record : context->staticBuffers)
        ReleaseDeviceObject(record->buffer);
    for (auto& [key, record] : context->dynamicBuffers)
        ReleaseDeviceObject(record->buffer);
    DestroyAll(context->dynamicBuffersToRelease);
}

// Skips records that still have a device buffer, so a repeated call rebuilds just what is absent.
// Static and index contents are sent again from the CPU copy, while dynamic buffers come back
// empty with their cursor at 0.
void PcRenderContext::RestoreBuffers(PcRenderContext* context) {
    if (!context->buffersReady)
        return;
    for (IndexBuffer* record : context->indexBuffers)
        if (!record->buffer) {
            MakeIndexDeviceBuffer(context->device, *record);
            record->dirty = true;
            record->Upload();
        }
    for (StaticVertexBuffer* record : context->staticBuffers)
        if (!record->buffer) {
            MakeStaticDeviceBuffer(context->device, *record);
            record->dirty = true;
            record->Upload();
        }
    for (auto& [key, record] : context->dynamicBuffers)
        CreateDynamicDeviceBuffer(context, record);
}

// Destroys the records whatever their reference count, so pointers kept by users are invalid
// afterwards. The quad buffer's pointer is cleared first, because its record goes with the live
// index buffers.
void PcRenderContext::ReleaseAllBuffers(PcRenderContext* context) {
    if (context->quadIndexBuffer) {
        ReleaseIndexBuffer(context, context->quadIndexBuffer);
        context->quadIndexBuffer = nullptr;
    }
    ReleasePendingBuffers(context, true);
    DestroyAll(context->indexBuffers);
    DestroyAll(context->staticBuffers);
    for (auto& [key, record] : context->dynamicBuffers) {
        ReleaseDeviceObject(record->buffer);
        delete record;
    }
    context->dynamicBuffers.clear();
    context->sharedDynamicBuffer = nullptr;
    context->buffersReady = false;
}

} // namespace vur::render
