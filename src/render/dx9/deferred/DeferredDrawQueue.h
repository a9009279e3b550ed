// The deferred emissive draws of a world frame. While a queue is current, a translucent self-lit draw
// may be captured (device state, its own copy of the vertices and indices) instead of drawn; the frame
// replays the queue later onto the same render target, each draw with its own state, and puts the device
// state back. Queues nest: the end of a nested one makes the outer one current again. Main thread only.
#pragma once

#include "render/dx9/deferred/DeferredDrawRecord.h"

#include <vector>

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

struct DeferredDrawQueue {
    IDirect3DDevice9* device = nullptr; // not owned
    DeferredDrawQueue* previous = nullptr;
    // Render target 0 and the depth-stencil surface at the beginning (counted references).
    IDirect3DSurface9* renderTarget = nullptr;
    IDirect3DSurface9* depthStencil = nullptr;
    std::vector<DeferredDrawEntry> entries;
    bool finished = false;

    // A new queue on the renderer's device (none without a renderer or device), made current.
    static DeferredDrawQueue* Begin(vur::render::PcRenderContext* context);
    static DeferredDrawQueue* Begin(IDirect3DDevice9* device);
    // Draws the queued draws in order with their own state and returns their records; false when the
    // target changed or anything failed. A finished queue returns true and draws nothing.
    static bool Replay(DeferredDrawQueue* queue);
    // Returns what is still queued, releases the state of records unused this frame (outermost queue)
    // and deletes the queue.
    static void End(DeferredDrawQueue* queue);
    // The queue is gone for its caller: its surfaces are released and the object and its entry storage
    // are kept for the next Begin.
    static void Delete(DeferredDrawQueue* queue);
    // The current queue; null when nothing may be deferred.
    static DeferredDrawQueue* Current();
};

namespace RenderTargetBinding {
// Whether the device still draws into the queue's two surfaces (and is the pool's device).
bool IsCurrent(const DeferredDrawQueue* queue, IDirect3DDevice9* device);
} // namespace RenderTargetBinding

namespace DeviceState {
// Whether a draw may be deferred in the device's state: fixed-function pixels, blending that reads no
// destination alpha, depth test on and depth write off, no depth bias, colour without alpha written.
bool MatchesBaseline(IDirect3DDevice9* device);
} // namespace DeviceState

} // namespace Engine::Render::DX9
