/*
 * Holds recorded draws in queues that can nest, and replays them on the device later. Begin makes
 * a queue current and takes references to the bound render target and depth surface; Replay draws
 * the entries and then puts the device state back; End returns leftover records and recycles the
 * queue. Each queue remembers the one before it, so they must finish innermost first. The current
 * queue, the spare queues and the spare entry storage are statics shared by all calls.
 */
#include "render/dx9/deferred/DeferredDrawQueue.h"

#include "render/dx9/PcRenderContext.h"
#include "render/dx9/ReleaseAndClear.h"
#include "render/dx9/StateBlockPool.h"
#include "render/dx9/device/DeviceState.h"

#include <memory>
#include <utility>
#include <vector>

namespace Engine::Render::DX9 {

namespace {

DeferredDrawQueue*& CurrentQueueSlot() {
    static DeferredDrawQueue* current = nullptr;
    return current;
}

// Entry storage of ended queues, handed to the next queue so that frames reuse it.
std::vector<DeferredDrawEntry>& SpareEntries() {
    static std::vector<DeferredDrawEntry> spare;
    return spare;
}

// Queues of ended frames, taken again by the next Begin, so that a steady frame allocates no queue.
std::vector<std::unique_ptr<DeferredDrawQueue>>& SpareQueues() {
    static std::vector<std::unique_ptr<DeferredDrawQueue>> spare;
    return spare;
}

DeferredDrawQueue* TakeQueue() {
    std::vector<std::unique_ptr<DeferredDrawQueue>>& spare = SpareQueues();
    if (spare.empty())
        return new DeferredDrawQueue;
    // Ownership passes to the caller until Delete puts the queue back. The pointer removed next is
    // already empty, so pop_back destroys nothing.
    DeferredDrawQueue* queue = spare.back().release();
    spare.pop_back();
    return queue;
}

// Keeps the larger of the two allocations as the spare: a capacity of 64 replaces a spare of 16,
// while one of 8 stays with its vector. Clearing keeps the capacity.
void KeepEntryStorage(std::vector<DeferredDrawEntry>& entries) {
    entries.clear();
    if (entries.capacity() > SpareEntries().capacity())
        entries.swap(SpareEntries());
}

void ReleaseSurfaces(DeferredDrawQueue& queue) {
    ReleaseAndClear(queue.renderTarget);
    ReleaseAndClear(queue.depthStencil);
}

// Clearing afterwards makes a second call harmless, since no record can be handed back twice.
void ReturnRecords(std::vector<DeferredDrawEntry>& entries) {
    for (const DeferredDrawEntry& entry : entries)
        if (entry.releaser)
            entry.releaser(entry.record);
    entries.clear();
}

// Step 7 of the replay for one record: its state, its own buffers, the draw.
bool ReplayRecord(IDirect3DDevice9* device, DeferredDrawRecord& record) {
    const bool applied = record.stateBlock && SUCCEEDED(record.stateBlock->Apply());
    // Vertices stored in the record are drawn directly as a plain triangle list, without setting
    // streams or indices.
    if (!record.userVertices.empty()) {
        return applied &&
               SUCCEEDED(DeviceState::DrawPrimitiveUP(device, D3DPT_TRIANGLELIST, record.primitiveCount,
                                                      record.userVertices.data(), record.userStride));
    }
    bool ok = applied;
    {
        DeviceLock lock;
        for (std::uint32_t stream = 0; stream < 2; ++stream) {
            // A stream the record does not use is bound to null, so the previous record's buffer
            // does not stay attached.
            const bool valid = record.streamValid[stream];
            const StreamBinding binding{valid ? record.vertexBuffers[stream] : nullptr,
                                        valid ? record.streamOffset[stream] : 0,
                                        valid ? record.streamStride[stream] : 0};
            // The call stands to the left of && so that it runs even after a failure; ok then
            // still prevents the draw.
            ok = SUCCEEDED(DeviceState::SetStreamSource(device, stream, binding)) && ok;
        }
    }
    ok = SUCCEEDED(DeviceState::SetIndices(device, record.indexBuffer)) && ok;
    return ok &&
           SUCCEEDED(DeviceState::DrawIndexedTriangles(device, record.baseVertexIndex, record.minVertexIndex,
                                                       record.vertexCount, 0, record.primitiveCount));
}

} // namespace

DeferredDrawQueue* DeferredDrawQueue::Current() {
    return CurrentQueueSlot();
}

DeferredDrawQueue* DeferredDrawQueue::Begin(vur::render::PcRenderContext* context) {
    return Begin(context ? context->device : nullptr);
}

DeferredDrawQueue* DeferredDrawQueue::Begin(IDirect3DDevice9* device) {
    DeferredDrawQueue* queue = TakeQueue();
    queue->device = device;
    queue->previous = CurrentQueueSlot();
    queue->entries.swap(SpareEntries());
    // Only the outermost queue clears the marks. End uses them to find unused state blocks, and a
    // nested Begin would otherwise wipe the marks of the outer queue.
    if (!queue->previous)
        for (const auto& record : StateBlockPool::Records())
            record->touched = false;
    if (device) {
        // The device adds a reference to each surface it returns; ReleaseSurfaces drops them.
        if (FAILED(device->GetRenderTarget(0, &queue->renderTarget)))
            queue->renderTarget = nullptr;
        if (FAILED(device->GetDepthStencilSurface(&queue->depthStencil)))
            queue->depthStencil = nullptr;
    }
    CurrentQueueSlot() = queue;
    return queue;
}

// Returns true when there is nothing to do: a null, finished or empty queue. It returns false if
// the target is no longer the current one, the state could not be saved, or any record failed.
bool DeferredDrawQueue::Replay(DeferredDrawQueue* queue) {
    if (!queue || queue->finished)
        return true;
    // Unlinked before drawing, so Current() does not name this queue during its own replay.
    CurrentQueueSlot() = queue->previous;
    queue->finished = true;
    std::vector<DeferredDrawEntry> entries;
    // Moving the entries out leaves the queue empty, so a later End does not return the same
    // records again.
    entries.swap(queue->entries);
    if (entries.empty()) {
        KeepEntryStorage(entries);
        ReleaseSurfaces(*queue);
        return true;
    }
    bool result = false;
    {
        IDirect3DDevice9* device = queue->device;
        StateScope scope(device);
        // Asked while the queue still holds its surfaces, hence before ReleaseSurfaces.
        const bool bound = RenderTargetBinding::IsCurrent(queue, device);
        ReleaseSurfaces(*queue);
        IDirect3DStateBlock9*& saved = StateBlockPool::SavedState();
        HRESULT savedOk = D3DERR_INVALIDCALL;
        // An existing block is captured anew; one is created only if there is none. After a
        // failure it is released, so the next replay creates a fresh one.
        if (bound)
            savedOk = saved ? saved->Capture() : device->CreateStateBlock(D3DSBT_ALL, &saved);
        if (bound && (FAILED(savedOk) || !saved))
            ReleaseAndClear(saved);
        else if (bound) {
            bool all = true;
            for (const DeferredDrawEntry& entry : entries)
                all = ReplayRecord(device, *entry.record) && all;
            // Apply comes first so that the device state is restored even when a record failed.
            result = SUCCEEDED(saved->Apply()) && all;
            if (!result)
                ReleaseAndClear(saved);
            // The outcome is shared: one failure marks all records as not drawn. It is set before
            // ReturnRecords, after which the records are no longer ours.
            for (const DeferredDrawEntry& entry : entries)
                entry.record->drawn = result;
        }
    }
    ReturnRecords(entries);
    KeepEntryStorage(entries);
    return result;
}

void DeferredDrawQueue::End(DeferredDrawQueue* queue) {
    if (!queue)
        return;
    // A replayed queue has already restored its predecessor; doing it again could displace a queue
    // begun since.
    if (!queue->finished)
        CurrentQueueSlot() = queue->previous;
    ReturnRecords(queue->entries);
    // When the outermost queue ends, state blocks that were not touched since its Begin are
    // released. If none remain, the saved device state goes too.
    if (!queue->previous) {
        bool anyState = false;
        for (const auto& record : StateBlockPool::Records()) {
            if (!record->touched)
                ReleaseAndClear(record->stateBlock);
            anyState = anyState || record->stateBlock;
        }
        if (!anyState)
            ReleaseAndClear(StateBlockPool::SavedState());
    }
    Delete(queue);
}

// Frees no queue memory: the fields are reset so that TakeQueue can hand the queue out like a new
// one, and the spare list owns it again.
void DeferredDrawQueue::Delete(DeferredDrawQueue* queue) {
    if (!queue)
        return;
    KeepEntryStorage(queue->entries);
    ReleaseSurfaces(*queue);
    queue->device = nullptr;
    queue->previous = nullptr;
    queue->finished = false;
    SpareQueues().emplace_back(queue);
}

} // namespace Engine::Render::DX9
