/*
 * Turns a triangle draw into a queued record, or refuses it so that the caller draws at once. Both
 * entry points check their arguments, ask for a queue that accepts the device's present state,
 * then take a pooled record, capture the device state into it and copy the geometry. A record
 * joins the queue only once it is filled; a failure before that hands it back through its releaser
 * and leaves the queue as it was.
 */
#include "render/dx9/deferred/DeferringDraws.h"

#include "render/dx9/PcRenderContext.h"
#include "render/dx9/StateBlockPool.h"
#include "render/dx9/deferred/DeferredDrawQueue.h"
#include "render/dx9/device/DeviceState.h"

#include <algorithm>
#include <cstring>

namespace Engine::Render::DX9 {

namespace {

// Three vertices for each of this many triangles make 2147483646, which still fits a signed 32-bit
// count.
constexpr std::uint32_t MaxDeferredPrimitives = 715827882u;

DeferredDrawQueue* QueueAcceptingDraws(IDirect3DDevice9* device) {
    DeferredDrawQueue* queue = DeferredDrawQueue::Current();
    if (!queue || !RenderTargetBinding::IsCurrent(queue, device) || !DeviceState::MatchesBaseline(device))
        return nullptr;
    return queue;
}

// The data of a stream the renderer bound: the device must report that very buffer, the offset must lie
// inside the data and the data must hold the vertices the draw reads.
bool CopyBoundStream(IDirect3DDevice9* device, DeferredDrawRecord& record, std::uint32_t stream,
                     IDirect3DVertexBuffer9* expected, const std::vector<std::uint8_t>* bytes,
                     std::uint64_t verticesRead) {
    IDirect3DVertexBuffer9* reported = nullptr;
    UINT offset = 0;
    UINT stride = 0;
    if (FAILED(device->GetStreamSource(stream, &reported, &offset, &stride)))
        return false;
    // GetStreamSource adds a reference. It is given back at once because the pointer is only
    // compared from here on.
    if (reported)
        reported->Release();
    if (!reported)
        return true; // nothing bound: the stream stays invalid
    // The offset is tested before the subtraction, which would wrap otherwise, and the stride
    // before the division. With 2400 bytes, offset 240 and stride 24, 90 vertices are left, so a
    // draw reading 91 is refused.
    if (reported != expected || !bytes || stride == 0 || offset >= bytes->size() ||
        (bytes->size() - offset) / stride < verticesRead)
        return false;
    // The data is passed from its first byte, not from the offset, so the reported offset stays
    // right for the copy.
    const StateBlockPool::VertexData data{expected, bytes->data(), static_cast<std::uint32_t>(bytes->size())};
    if (!StateBlockPool::UploadVertices(device, record, stream, data))
        return false;
    record.streamValid[stream] = true;
    record.streamOffset[stream] = offset;
    record.streamStride[stream] = stride;
    return true;
}

} // namespace

bool DeferUserPointerDraw(IDirect3DDevice9* device, const void* vertices, std::uint32_t primitiveCount,
                          std::uint32_t stride) {
    if (!vertices || primitiveCount == 0 || primitiveCount > MaxDeferredPrimitives || stride == 0)
        return false;
    DeferredDrawQueue* queue = QueueAcceptingDraws(device);
    if (!queue)
        return false;
    const DeferredDrawEntry entry = StateBlockPool::Acquire();
    DeferredDrawRecord& record = *entry.record;
    if (!StateBlockPool::Capture(device, record)) {
        entry.releaser(entry.record);
        return false;
    }
    // Three vertices per triangle: 10 triangles with a stride of 24 take 720 bytes.
    const std::size_t bytes = std::size_t{3} * primitiveCount * stride;
    const auto* first = static_cast<const std::uint8_t*>(vertices);
    // The replay comes after this call has returned, when the caller's memory may have been
    // reused, so the vertices are copied now.
    record.userVertices.assign(first, first + bytes);
    record.userStride = stride;
    record.primitiveCount = primitiveCount;
    queue->entries.push_back(entry);
    // A DrawPrimitiveUP call leaves stream 0 unbound. The deferred draw does the same, so later
    // code finds the device as after an immediate draw.
    DeviceState::SetStreamSourceLocked(device, 0, nullptr, 0, 0);
    return true;
}

} // namespace Engine::Render::DX9

namespace vur::render {

using namespace Engine::Render::DX9;

bool PcRenderContext::RecordMeshDraw(PcRenderContext* context, const IndexGroup& range,
                                     std::int32_t baseVertex, std::uint32_t vertexCount) {
    // A negative base vertex is refused because the sum below converts it to unsigned, where it
    // would become a huge vertex count.
    if (!context || !context->device || !range.indexBuffer || range.triangles == 0 ||
        range.triangles > MaxDeferredPrimitives || baseVertex < 0 ||
        range.indexBuffer->indices.size() < std::size_t{3} * range.triangles)
        return false;
    IDirect3DDevice9* device = context->device;
    DeferredDrawQueue* queue = QueueAcceptingDraws(device);
    if (!queue)
        return false;
    const DeferredDrawEntry entry = StateBlockPool::Acquire();
    DeferredDrawRecord& record = *entry.record;
    const RenderVertexBinding& binding = context->renderMode.binding;
    // The draw may read from vertex 0 of the stream up to this end: base vertex 100 with 50
    // vertices needs 150. The sum is made in 64 bits so that it cannot wrap.
    const std::uint64_t verticesRead = std::uint64_t(baseVertex) + vertexCount;
    // The chain stops at the first step that fails. A dynamic buffer takes precedence over the
    // static stream 0. Stream 1 may be unbound, but stream 0 must have been copied, which is why
    // its valid flag is tested separately.
    const bool recorded =
        StateBlockPool::Capture(device, record) &&
        CopyBoundStream(
            device, record, 0,
            binding.dynamic ? binding.dynamic->buffer : (binding.stream0 ? binding.stream0->buffer : nullptr),
            binding.dynamic ? &binding.dynamic->bytes : (binding.stream0 ? &binding.stream0->bytes : nullptr),
            verticesRead) &&
        CopyBoundStream(device, record, 1, binding.stream1 ? binding.stream1->buffer : nullptr,
                        binding.stream1 ? &binding.stream1->bytes : nullptr, verticesRead) &&
        record.streamValid[0] &&
        StateBlockPool::UploadIndices(device, record, {range.indexBuffer->indices.data(), range.triangles});
    if (!recorded) {
        entry.releaser(entry.record);
        return false;
    }
    record.baseVertexIndex = baseVertex;
    record.minVertexIndex = 0;
    record.vertexCount = vertexCount;
    record.primitiveCount = range.triangles;
    queue->entries.push_back(entry);
    return true;
}

} // namespace vur::render
